// FStaticInstance: how the framework keeps its registration lists and singletons. Each is a
// function-local static, built the first time anything registers into it or asks for it, so
// the order of static initialisers across files never matters; the run time destroys them in
// reverse order of construction at exit. Registration itself happens through each library's
// explicit registration call, never through a file's own static initialisers, which a static
// library drops when nothing names them.
#pragma once

template <class T, class Tag = T>
class FStaticInstance {
 public:
  static T& get() {
    static T object;
    return object;
  }
};
