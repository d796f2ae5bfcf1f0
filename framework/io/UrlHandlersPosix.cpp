// Native builds open no URL (no sockets, no native files): the built-in protocols keep their
// default ports and have no handler.
#include "framework/io/Url.h"

FUrlHandlerFactory builtInUrlHandler(const char*) { return nullptr; }
