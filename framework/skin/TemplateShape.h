// The window outline of a skin template: the template's "shape" is looked up in the global
// wizard's description and made into a native region by the installed window shape maker.
#pragma once

class UIDescription;
class UWindow;

// Makes the native region (an HRGN the caller owns) of the description's shape of that name for
// the window, or null; a maker may instead give the window a region it keeps
// (UWindow::setWindowRegion) and answer null. Without a maker no window takes a template's shape.
using UIWindowShapeMaker = void* (*)(UIDescription* description, const char* shapeName,
                                     UWindow* window);
void setWindowShapeMaker(UIWindowShapeMaker maker);

// The base views' template-shape lookup: null without a global wizard, a template of that name
// with a "shape", or a maker.
void* makeTemplateShapeRegion(const char* templateName, UWindow* window);
