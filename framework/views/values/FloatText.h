// formatFloat / formatFloatText: the float text of values and formatted values.
#pragma once

class CmTextBase;

// decimals >= 0: that many decimals, a negative number that rounds to zero printed as zero;
// decimals < 0: two decimals with trailing zeros dropped (2.50 as 2.5, 3.00 as 3). Decimals
// above 20 print 20. Returns buffer (always terminated when size > 0).
char* formatFloat(char* buffer, int size, double number, int decimals);
void formatFloatText(CmTextBase& text, double number, int decimals);
