// UIWizard: the skin engine's front object. The global instance owns the loaded skin, loads it
// from files, archives and resources, keeps the defines and variables of view building,
// evaluates skin conditions and tells its clients when the skin was reloaded.
// UIWizardVariable: one variable of view building. UIWizardClient: a listener of the global
// wizard. openSkinFile: the file system over a skin file and the description's name in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/Lists.h"
#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/base/Variant.h"
#include "framework/skin/ViewClasses.h"
#include "framework/skin/description/Element.h"

class FFileSystem;
class FNPath;
class FPath;
class FResourceRef;
class UHandlerBase;
class UIDescription;
class UIFrameElement;
class UIForElement;
class UISeparatedElement;
class UIWizardClient;
class UScheme;
class UView;

class UIWizardVariable : public CmObject {
  CM_CLASS(UIWizardVariable, CmObject)
 public:
  UIWizardVariable() = default;
  // The name is borrowed from whoever pushes the variable.
  UIWizardVariable(const char* name, const CmVariant& value) : name(name), value(value) {}
  UIWizardVariable(const UIWizardVariable& other)
      : CmObject(), name(other.name), value(other.value) {}
  CmObject* clone() const override { return new UIWizardVariable(*this); }

  const char* name = nullptr;
  CmVariant value;
};

class UIWizard : public CmObject, public UIConditionEvaluator {
  CM_CLASS(UIWizard, CmObject)
 public:
  // Includes nest at most this many files deep (depths 0, 1, 2).
  static constexpr int kMaxIncludeDepth = 3;
  // One top-level read reads at most this many distinct included files.
  static constexpr int kMaxIncludedFiles = 64;
  // A text with its variables put in is cut at this many bytes.
  static constexpr size_t kMaxSubstitutedText = 65536;
  // A compressed description reporting a larger size is not read.
  static constexpr int64_t kMaxCompressedSize = int64_t(256) << 20;

  // A wizard made while there is no default becomes it.
  UIWizard();
  ~UIWizard() override;
  UIWizard(const UIWizard&) = delete;
  UIWizard& operator=(const UIWizard&) = delete;
  // A wizard with this one's fields, sharing its description.
  CmObject* clone() const override;

  // The global wizard, made on first use.
  static UIWizard* instance();
  // The global wizard if it exists, else null (never makes one).
  static UIWizard* existingInstance();
  // Releases the global wizard (at shut-down).
  static void releaseInstance();
  // The wizard dialogs use when given none.
  static UIWizard* getDefault();
  static void setDefault(UIWizard* wizard);
  // The translation tables' hook for double-byte languages: defines "Language:Asia" in the
  // global wizard.
  static void defineAsianLanguage();

  // The current description; an empty one is made on first call and kept.
  UIDescription* getDescription();
  // The current description or null (never makes one).
  UIDescription* peekDescription() const { return description_; }
  // Drops the old description and takes a reference to the new one (null just drops), then
  // loads its presets, runs its start script and, with scheme colours, loads its cursors.
  void setDescription(UIDescription* description);

  // Reads one description file and its includes; a new description (one reference) or null.
  UIDescription* loadDescription(FFileSystem* fileSystem, FPath* path, int depth);
  // An "XML File" or "qrf" skin made current; false (the old one stays) when it fails.
  bool loadSkinFile(FNPath* path);
  // A "qrf" archive stored as raw data: its "skin.xml" made current. The description reads
  // the module's bytes in place: the module stays loaded while the description lives.
  bool loadResourceSkin(FResourceRef& resource);
  // XML stored as raw data, merged into the current description or made current.
  bool loadResourceDescription(FResourceRef& resource, bool merge);
  // Built-in XML merged into the current description, or made it; read errors are silent.
  void loadDescriptionText(const char* text);
  // Reads the current description again from where it came from and tells the clients.
  bool reloadDescription();
  // "Skin validation failed: " with the source name and the error text.
  void showValidationAlert();
  const CmText& getSourceName() const { return sourceName_; }
  const CmText& getErrorText() const { return errorText_; }

  // "ReloadDescription" reloads.
  int notify(FMessage& message) override;

  // Listeners, told in list order; not owned.
  void addClient(UIWizardClient* client);
  void removeClient(UIWizardClient* client);
  int countClients() const { return int(clients_.size()); }
  void notifyClients();

  void addDefine(const char* name);
  void removeDefine(const char* name);
  // The defines in order (default text comparison), then "WINDOWS" (exact).
  bool isDefined(const char* name) const;

  // Words left to right: "NOT", "AND", "OR", and names that hold when the controller's
  // testCondition or a define says so. No precedence, no literals.
  bool evaluateCondition(const char* condition, UHandlerBase* controller);
  bool evaluateCondition(const char* condition) override;

  // The name is borrowed: it must outlive the variable.
  void pushVariable(const char* name, const CmVariant& value);
  void popVariable();
  int countVariables() const { return variables_.getCount(); }
  // Every variable's name replaced by its value's text in one left-to-right pass over the
  // given text (at each place the variable nearest the top of the stack that matches wins;
  // inserted text is not searched again). A result longer than kMaxSubstitutedText is cut
  // there and the error text names the element being built. The text returned stays valid
  // until the next call; with no variables it is the text given.
  const char* substituteVariables(const char* text);
  // Substitutions cut at the limit since the wizard was made.
  int32_t countCutSubstitutions() const { return substitutionsCut_; }

  // --- view building ---
  // Template builds nest at most this deep; one outermost build makes at most this many views.
  static constexpr int kMaxTemplateNesting = 32;
  static constexpr int32_t kMaxTemplateViews = 100000;
  // Loop passes of one outermost build, and how deep one walk nests elements.
  static constexpr int64_t kMaxLoopPasses = 100000;
  static constexpr int kMaxWalkDepth = 1024;

  // The named template of the description built for the controller (into the existing view
  // when one is given); null without a description or such a template.
  UView* createViewFromTemplate(const char* name, UHandlerBase* controller, UView* existing);
  // A template element built for the controller, into the existing view or a new base view.
  // Null when the template may not be built now (see mayBuildTemplate).
  UView* buildTemplateView(UIDescriptionElement* templateElement, UHandlerBase* controller,
                           UView* existing);
  // The element's children walked into the parent: logic elements interpreted, one view made
  // per view element through createViewFromElement.
  void buildChildren(UView* parent, UIDescriptionElement* element, UHandlerBase* controller);
  // The template built by this wizard and run as a standard modal dialog; false when it cannot
  // be built, else true without Cancel or when accepted.
  bool runTemplateDialog(const char* name, UHandlerBase* controller, int32_t style,
                         const char* title);
  // The registered scheme of that name, or null (also for an empty name).
  static UScheme* findSchemeClass(const char* name);
  // The view factory: one view for a view element, added to the parent; null for none.
  UView* createViewFromElement(UView* parent, UIDescriptionElement* element,
                               UHandlerBase* controller);

  // False while that template is being built (it would build itself again), once templates
  // nest kMaxTemplateNesting deep, or after the build made its views limit: an element naming
  // the template then takes the factory's next rule.
  bool mayBuildTemplate(const UIDescriptionElement* templateElement) const;
  // Views made by the running outermost template build (0 when none runs).
  int32_t countBuiltViews() const { return builtViews_; }
  // Counts a view the running build is about to make; false once it made its limit (the view
  // is then not made).
  bool countView();

 private:
  // Starts the counts of a new outermost build when none runs.
  void beginBuild();
  void buildView(UView* parent, UIDescriptionElement* element, UHandlerBase* controller);
  void buildLayout(UView* parent, UIFrameElement* element, UHandlerBase* controller);
  void buildSeparated(UView* parent, UISeparatedElement* element, UHandlerBase* controller);
  void buildLoop(UView* parent, UIForElement* element, UHandlerBase* controller);
  void noteRead(FFileSystem* fileSystem, FPath* path, const char* error);

  UIDescription* description_ = nullptr;
  CmText sourceName_;
  CmText errorText_;
  std::vector<CmText> defines_;
  CmStack variables_;  // owns its UIWizardVariables
  std::string substituted_;
  const UIDescriptionElement* substituting_ = nullptr;  // the element being built
  int32_t substitutionsCut_ = 0;
  std::vector<std::string> includedPaths_;  // upper case, of the running top-level read
  CmText includeError_;
  std::vector<UIWizardClient*> clients_;
  std::vector<const UIDescriptionElement*> building_;  // templates being built, outermost first
  int32_t builtViews_ = 0;
  int64_t loopPasses_ = 0;
  int walkDepth_ = 0;
  UView* lastTemplateView_ = nullptr;  // the last template view built, not counted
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

// A file system over the skin (one reference) and the description's entry name in it, or null:
// an "XML File" is read from the folder holding it, a "qrf" archive from its "skin.xml".
FFileSystem* openSkinFile(FNPath* path, CmTextBase& entryName);
