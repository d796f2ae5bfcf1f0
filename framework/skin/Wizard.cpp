#include "framework/skin/Wizard.h"

#include <algorithm>

#include "framework/base/Hooks.h"
#include "framework/skin/description/Description.h"

CM_REGISTER_CLASS(UIWizard, CmObject, 0);

namespace wizard_globals {

UIWizard* gGlobal = nullptr;
UIWizard* gDefault = nullptr;

bool endGlobalWizard() {
  UIWizard::releaseInstance();
  return true;
}

FTerminator gWizardEnd(&endGlobalWizard, "UIWizard");

}  // namespace wizard_globals

using namespace wizard_globals;

UIWizard::UIWizard() {
  if (!gDefault) gDefault = this;
}

UIWizard::~UIWizard() {
  if (gDefault == this) gDefault = nullptr;
  if (gGlobal == this) gGlobal = nullptr;
  if (UIConditionEvaluator::getInstalled() == this) UIConditionEvaluator::install(nullptr);
  if (description_) {
    if (UIDescription::getLoaded() == description_) UIDescription::setLoaded(nullptr);
    description_->release();
  }
}

UIWizard* UIWizard::instance() {
  if (!gGlobal) {
    gGlobal = new UIWizard;
    UIConditionEvaluator::install(gGlobal);
  }
  return gGlobal;
}

UIWizard* UIWizard::existingInstance() { return gGlobal; }

void UIWizard::releaseInstance() {
  UIWizard* wizard = gGlobal;
  gGlobal = nullptr;
  if (wizard) wizard->release();
}

UIWizard* UIWizard::getDefault() { return gDefault; }
void UIWizard::setDefault(UIWizard* wizard) { gDefault = wizard; }

UIDescription* UIWizard::getDescription() {
  if (!description_) {
    description_ = new UIDescription;
    if (gGlobal == this) UIDescription::setLoaded(description_);
  }
  return description_;
}

void UIWizard::setDescription(UIDescription* description) {
  if (description) description->addRef();
  UIDescription* old = description_;
  description_ = description;
  if (gGlobal == this) UIDescription::setLoaded(description);
  if (old) old->release();
  if (!description) return;
  description->loadPresets();
  description->runOnLoad();
  if (description->hasSchemeColors()) description->loadCursors();
}

void UIWizard::addClient(UIWizardClient* client) {
  if (client && std::find(clients_.begin(), clients_.end(), client) == clients_.end())
    clients_.push_back(client);
}

void UIWizard::removeClient(UIWizardClient* client) {
  auto at = std::find(clients_.begin(), clients_.end(), client);
  if (at != clients_.end()) clients_.erase(at);
}

void UIWizard::notifyClients() {
  // A client may leave while being told: walk a copy, skipping those gone since.
  const std::vector<UIWizardClient*> clients(clients_);
  for (UIWizardClient* client : clients)
    if (std::find(clients_.begin(), clients_.end(), client) != clients_.end())
      client->descriptionReloaded();
}

bool UIWizard::evaluateCondition(const char* /*condition*/) { return true; }

UIWizardClient::UIWizardClient() { UIWizard::instance()->addClient(this); }

UIWizardClient::~UIWizardClient() {
  if (UIWizard* wizard = UIWizard::existingInstance()) wizard->removeClient(this);
}
