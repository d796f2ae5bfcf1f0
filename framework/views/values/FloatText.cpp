/*
 * Prints a double as text, either with a fixed number of decimals or with up to two.
 */
#include "framework/views/values/FloatText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/base/Text.h"

char* formatFloat(char* buffer, int size, double number, int decimals) {
  if (!buffer || size <= 0) return buffer;
  if (decimals < 0) {
    std::snprintf(buffer, size_t(size), "%.2lf", number);
    char* point = std::strchr(buffer, '.');
    // A small buffer may cut the text short, so both digits must exist before they are tested.
    if (point && point[1] && point[2]) {
      if (point[1] == '0' && point[2] == '0')
        *point = 0;
      else if (point[2] == '0')
        point[2] = 0;
    }
    return buffer;
  }
  if (decimals > 20) decimals = 20;
  // -0.004 with 2 decimals gives 0.4, below 0.5, and so prints 0.00 instead of -0.00.
  if (number < 0 && std::fabs(number) * std::pow(10.0, decimals) < 0.5) number = 0;
  char format[16];
  // The doubled percent sign stays as one: 3 decimals build "%.3lf".
  std::snprintf(format, sizeof format, "%%.%dlf", decimals);
  std::snprintf(buffer, size_t(size), format, number);
  return buffer;
}

void formatFloatText(CmTextBase& text, double number, int decimals) {
  char buffer[360];  // DBL_MAX with 20 decimals
  text.assign(formatFloat(buffer, int(sizeof buffer), number, decimals));
}
