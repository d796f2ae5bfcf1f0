// UIWizard: the skin engine's front object. The global instance owns the loaded skin, loads it
// from files, archives and resources, keeps the defines and variables of view building,
// evaluates skin conditions and tells its clients when the skin was reloaded.
// UIWizardClient: a listener of the global wizard.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/skin/description/Element.h"

class UIDescription;
class UIWizardClient;

class UIWizard : public CmObject, public UIConditionEvaluator {
  CM_CLASS(UIWizard, CmObject)
 public:
  // The first wizard made becomes the default one.
  UIWizard();
  ~UIWizard() override;
  UIWizard(const UIWizard&) = delete;
  UIWizard& operator=(const UIWizard&) = delete;

  // The global wizard, made on first use.
  static UIWizard* instance();
  // The global wizard if it exists, else null (never makes one).
  static UIWizard* existingInstance();
  // Releases the global wizard (at shut-down).
  static void releaseInstance();
  // The wizard dialogs use when given none.
  static UIWizard* getDefault();
  static void setDefault(UIWizard* wizard);

  // The current description; an empty one is made on first call and kept.
  UIDescription* getDescription();
  // The current description or null (never makes one).
  UIDescription* peekDescription() const { return description_; }
  // Drops the old description and takes a reference to the new one (null just drops), then
  // loads its presets, runs its start script and, with scheme colours, loads its cursors.
  void setDescription(UIDescription* description);

  // Listeners, told in list order; not owned.
  void addClient(UIWizardClient* client);
  void removeClient(UIWizardClient* client);
  int countClients() const { return int(clients_.size()); }
  void notifyClients();

  bool evaluateCondition(const char* condition) override;

 private:
  UIDescription* description_ = nullptr;
  std::vector<UIWizardClient*> clients_;
};

class UIWizardClient {
 public:
  // Joins the global wizard's list (making the wizard if needed).
  UIWizardClient();
  // Leaves the list when the global wizard still exists.
  virtual ~UIWizardClient();
  UIWizardClient(const UIWizardClient&) = delete;
  UIWizardClient& operator=(const UIWizardClient&) = delete;

  virtual void descriptionReloaded() = 0;
  virtual void wizardClientReserved() {}
};
