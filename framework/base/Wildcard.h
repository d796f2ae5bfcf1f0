// The framework's name patterns: "*" any run of characters, "?" one character or none, "\"
// takes the next character literally.
#pragma once

// False when the pattern holds "**" whose first star is not escaped; such a pattern is
// compared as plain text.
bool cmIsWildcardPattern(const char* pattern);

// Whole-text match. caseSensitive false compares ASCII letters ignoring case; true compares
// exactly for wildcards and in the default text mode for plain patterns. Time grows with the
// product of the two lengths, memory with the text's length.
bool cmWildcardMatch(const char* pattern, const char* text, bool caseSensitive);
