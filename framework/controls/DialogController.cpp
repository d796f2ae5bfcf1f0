/*
 * Runs a dialog made from a named template and returns when it closes. runDialog builds the view
 * through the template hooks, wraps it in a modal dialog, makes room for the described buttons and
 * chooses the default one. The application's scheme is current throughout, and the caller's is
 * restored at the end. dialog_ is set only while the dialog exists.
 */
#include "framework/controls/DialogController.h"

#include <algorithm>

#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/ModalDialog.h"
#include "framework/views/BaseView.h"
#include "framework/views/Scheme.h"

CM_REGISTER_CLASS(UDialogController, CmObject, 0);

UDialogController::UDialogController(const char* templateName, int32_t flags)
    : templateName_(templateName ? templateName : ""), flags_(flags) {}

UDialogController::UDialogController(const UDialogController& other)
    : CmObject(), UHandlerBase(), templateName_(other.templateName_), dialog_(other.dialog_),
      flags_(other.flags_) {}

UView* UDialogController::createView() {
  const UDialogTemplates& hooks = getDialogTemplates();
  // Without a build hook the result is null, and runDialog goes on with a dialog that has no
  // template view.
  return hooks.build ? hooks.build(templateName_.text(), this, nullptr) : nullptr;
}

UControl* UDialogController::findControlByTag(UView* view, int tag) {
  return UModalDialog::findControlByTag(view, tag);
}

void UDialogController::runDialog(int style, const char* title) {
  dialog_ = nullptr;
  if (templateName_.isEmpty()) return;
  UScheme* saved = UScheme::getCurrent();
  // Held so that the scheme survives until it is made current again below.
  if (saved) saved->addRef();
  UScheme* scheme = UScheme::getApplicationScheme();
  UScheme::setCurrent(scheme);
  UView* view = createView();
  if (view && view->isKindOf("UBaseView")) static_cast<UBaseView*>(view)->setWindowStyle(flags_);
  auto* dialog = new UModalDialog(URect(), style,
                                  title ? title : translateText(templateName_.text()));
  dialog_ = dialog;
  dialog->setStateKey(templateName_.text());
  dialog->setController(this);
  const int32_t m = scheme ? scheme->getMetric(UScheme::kMargin) : 0;
  const int32_t bh = scheme ? scheme->getMetric(1) : 0;
  const int32_t bw = scheme ? scheme->getMetric(2) : 0;
  if (view) {
    dialog->addSubView(view);
    fitClientAround(dialog, view, m, m);
    view->setAttachment(UView::kAttachMask);
    if (style & UWindow::kSizable) {
      URect limits = dialog->getSizeLimits();
      // The width and height as built go into the left and top of the limits; right and bottom
      // stay.
      limits.left = view->getFrameRect().getWidth();
      limits.top = view->getFrameRect().getHeight();
      dialog->setSizeLimits(limits);
    }
  }
  UDialogTemplateInfo info;
  const UDialogTemplates& hooks = getDialogTemplates();
  const bool described = hooks.describe && hooks.describe(templateName_.text(), nullptr, info);
  const bool ok = described && (info.options & 0x1);
  const bool cancel = described && (info.options & 0x2);
  const bool help = described && !info.help.isEmpty();
  const int buttons = (ok ? 1 : 0) + (cancel ? 1 : 0) + (help ? 1 : 0);
  if (buttons > 0) {
    const UPoint size = dialog->getSize();
    // Room for a button row with a margin around each button. Three buttons of 80 with a margin of
    // 10 need 3 * 80 + 10 * 4 = 280; a wider dialog keeps its width.
    dialog->setSize(UPoint(std::max(size.x, buttons * bw + m * (buttons + 1)), size.y + bh + 2 * m));
  }
  if (ok) dialog->addOkCancelButtons(1, cancel ? -1 : -2, nullptr);
  if (help) dialog->addHelpButton(info.help.text());
  const int tag = getDefaultButtonTag();
  // A negative tag asks for no default, and tag 1 is left alone once OK was added. Other tags are
  // looked up in the template view only.
  if (!(ok && tag == 1) && tag >= 0) {
    if (UControl* button = findControlByTag(view, tag)) dialog->setDefaultButton(button);
  }
  dialog->centerOnDesktop();
  FModalSeam::instance().runModal(dialog);
  // Cleared before the release, so it never points to a freed dialog.
  dialog_ = nullptr;
  dialog->release();
  UScheme::setCurrent(saved);
  if (saved) saved->release();
}
