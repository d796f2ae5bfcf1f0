// Timing figures of skin descriptions: reading, resolving and writing a generated skin of
// 10,000 resources and 1,000 templates, and 100,000 sorted and linear look-ups by name. Not a
// test: run it by hand and read the figures.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/base/tests/TimingClock.h"
#include "framework/skin/tests/SkinFixtures.h"

#ifndef SKIN_TIMING_STRIDE
// The stride scatters the names so that they don't arrive in sorted order: with 10,000 resources,
// i = 2 gives 15838 % 10000 = bitmap5838. A replacement must share no factor with the number of
// resources, or some names would repeat, others would be absent and the look-ups would miss.
#define SKIN_TIMING_STRIDE 7919
#endif

namespace skin_timing {

double seconds() { return timingSeconds(); }

// Builds the text in memory, so no disk time enters the figures. The output is the same on each
// run for the same counts and stride.
std::string generatedSkin(int resources, int templates) {
  std::string text = "<?xml version=\"1.0\"?>\r\n<skin>\r\n\t<resources>\r\n";
  for (int i = 0; i < resources; ++i)
    text += "\t\t<bitmap name=\"bitmap" + std::to_string(i * SKIN_TIMING_STRIDE % resources) +
            "\" path=\"pictures/b" + std::to_string(i) + ".bmp\" mask=\"#FF00FF\" alpha=\"#80\"/>\r\n";
  text += "\t</resources>\r\n\t<templates>\r\n";
  for (int i = 0; i < templates; ++i) {
    // 389 shares no factor with 1,000, so the template names are scattered but still unique: i = 3
    // gives template167.
    text += "\t\t<template name=\"template" + std::to_string(i * 389 % templates) + "\" title=\"T\">\r\n";
    text += "\t\t\t<row name=\"r\">\r\n\t\t\t\t<knob name=\"k\" title=\"Knob\"/>\r\n";
    text += "\t\t\t\t<slider name=\"s\"/>\r\n\t\t\t\t<text name=\"t\" tip=\"Tip\"/>\r\n\t\t\t</row>\r\n";
    text += "\t\t</template>\r\n";
  }
  text += "\t</templates>\r\n</skin>\r\n";
  return text;
}

}  // namespace skin_timing

int main() {
  using namespace skin_timing;
  const int kResources = 10000, kTemplates = 1000, kLookups = 100000;
  std::string text = generatedSkin(kResources, kTemplates);

  double start = seconds();
  {
    // The elements alone: made from a ready attribute list and destroyed.
    UIAttributeList attributes;
    attributes.setAttribute("name", "bitmap1234");
    attributes.setAttribute("path", "pictures/b1234.bmp");
    attributes.setAttribute("mask", "#FF00FF");
    attributes.setAttribute("alpha", "#80");
    std::vector<UIDescriptionElement*> made;
    // Reserved beforehand so that growing the vector doesn't count as element time.
    made.reserve(size_t(kResources));
    for (int i = 0; i < kResources; ++i) made.push_back(createElementForTag("bitmap", attributes));
    for (UIDescriptionElement* element : made) delete element;
  }
  double elementTime = seconds() - start;
  start = seconds();
  {
    // The stream reads straight from the text, which must stay unchanged until parsing ends. The
    // cast is there because the stream takes a plain char pointer.
    auto* stream = new FMemoryStream(const_cast<char*>(text.data()), int32_t(text.size()));
    FXmlParser parser(stream);
    stream->release();
    parser.parse(nullptr);
  }
  double parseTime = seconds() - start;
  start = seconds();
  skin_fixtures::ReadResult read;
  skin_fixtures::readText(text, read);
  double readTime = seconds() - start;
  // The remaining steps need a complete description, so a failed read ends the run with exit code
  // 1.
  if (read.error) {
    std::printf("read failed: error %d at line %d\n", int(read.error), int(read.line));
    return 1;
  }
  start = seconds();
  read.description->resolveTemplates();
  double resolveTime = seconds() - start;
  start = seconds();
  std::string written = skin_fixtures::writeToText(*read.description);
  double writeTime = seconds() - start;

  std::vector<std::string> names;
  // The names are made before the clock starts, so only the searching is timed. 31 shares no
  // factor with 10,000, so the 100,000 look-ups ask for each bitmap ten times in a scattered
  // order.
  for (int i = 0; i < kLookups; ++i) names.push_back("bitmap" + std::to_string(i * 31 % kResources));
  UIDescriptionElement* resources = read.root().getResources();
  start = seconds();
  int found = 0;
  for (const std::string& name : names) found += resources->findChildSorted(name.c_str(), kUITagBitmap) != nullptr;
  double sortedTime = seconds() - start;
  start = seconds();
  int linearFound = 0;
  // A linear search is far slower, so only the first 1,000 names are tried. The time is multiplied
  // by 100 below, which lets both kinds of look-up be divided by the same kLookups.
  for (int i = 0; i < kLookups / 100; ++i)
    linearFound += resources->findChild(names[size_t(i)].c_str(), kUITagBitmap, false) != nullptr;
  double linearTime = (seconds() - start) * 100;

  const double megabytes = double(text.size()) / (1024.0 * 1024.0);
  std::printf("skin: %d resources, %d templates, %.2f MB\n", kResources, kTemplates, megabytes);
  std::printf("read:    %8.2f ms  %6.1f MB/s (target 10 MB/s or more)\n", readTime * 1e3,
              megabytes / readTime);
  std::printf("         (the XML parser alone: %.2f ms, %.1f MB/s)\n", parseTime * 1e3,
              megabytes / parseTime);
  std::printf("         (%d bitmap elements alone: %.2f ms)\n", kResources, elementTime * 1e3);
  std::printf("resolve: %8.2f ms\n", resolveTime * 1e3);
  std::printf("write:   %8.2f ms  %6.1f MB/s written\n", writeTime * 1e3,
              double(written.size()) / (1024.0 * 1024.0) / writeTime);
  std::printf("sorted look-up: %.3f us each (%d found; target under 2 us)\n",
              sortedTime * 1e6 / kLookups, found);
  std::printf("linear look-up: %.3f us each (%d of %d found, timed on a hundredth)\n",
              linearTime * 1e6 / kLookups, linearFound, kLookups / 100);
  // The exit code depends on the sorted look-ups alone: a single miss gives 1. The speed targets
  // are printed but not enforced.
  return found == kLookups ? 0 : 1;
}
