// Help map texts the reader tests read and the help map fuzzer starts from: every kind of line
// (declarations, topics before and after them, comments, blanks, "/x" keys, CR-LF breaks, a
// second colon, stray brackets and NULs).
#pragma once

#include <string>
#include <vector>

namespace help_map_fixtures {

inline std::vector<std::string> sampleMaps() {
  return {
      "<manual>\nMixer: /mixer.htm",
      "Intro: /intro.htm\n<manual>\nMixer: /mixer.htm\n",
      "<a>\n<b>\nK: /k.htm\n",
      "<a>\nA: /a.htm\nB: x:y\nC: /c.htm\n",
      "   < manual >  \n\n \t \n   Key Word  :   /page one.htm   \n",
      "<m>\n/x: /x.htm\n// note: /n.htm\n",
      "<m>\r\nK: /k.htm\r\n\r\n",
      "<broken\n<>\n<m>\nK: /k.htm\nKey\n: /v.htm\nEmpty:  \n",
      std::string("<m>\nA: /a\0.htm\nB: /b.htm\n", 25),
      "[0]<x>:[1]\n<<y>>\n[: ]\n",
  };
}

}  // namespace help_map_fixtures
