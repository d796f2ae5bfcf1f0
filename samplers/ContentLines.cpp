#include "samplers/ContentLines.h"

bool readDataLine(DbFileWrapper&, std::string&) { return false; }
LineWords::LineWords(std::string text) : text_(std::move(text)) {}
bool LineWords::nextText(std::string&) { return false; }
bool LineWords::nextNumber(float&) { return false; }
int LineWords::nextInteger(int&) { return 0; }
bool firstWordAsNumber(const std::string&, float&) { return false; }
int firstWordAsInteger(const std::string&, int&) { return 0; }
bool firstWordAsText(const std::string&, std::string&) { return false; }
