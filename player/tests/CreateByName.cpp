// A program that names no framework class: everything it creates, it creates by name or by
// class id after the libraries' registration calls, as the archive readers and components do.
// Without those calls the linker would keep none of the classes' files. Each library adds its
// classes and host classes to the tables below.
#include <gtest/gtest.h>

#include <string>

#include "framework/app/MenuBar.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Object.h"
#include "framework/base/Uid.h"
#include "framework/app/Registration.h"
#include "framework/controls/Registration.h"
#include "framework/devices/Registration.h"
#include "framework/editing/Registration.h"
#include "framework/lists/Registration.h"
#include "framework/shell/Registration.h"
#include "framework/skin/Registration.h"
#include "framework/skin/ViewClasses.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/Wizard.h"
#include "framework/views/Registration.h"
#include "framework/views/View.h"
#include "player/Registration.h"

namespace create_by_name {

// Holds tables of what the registration calls must make reachable, and tests that look each entry
// up, create it where that applies, and compare what the object says of itself. The tests share
// one process-wide registry that none of them clears, so each calls registerEverything() for
// itself and the two that expect an empty start depend on running before the steps that fill it.
// Plain classes are ready after registration; host classes also need the deferred registrations,
// the UI wizard and the initializers, in that order.
enum Kind { kConcrete, kAbstract, kAlias };

// One expected class. A concrete row must be created under its own record, an abstract row must be
// found but yield no object, and an alias row must yield an object stored under the alias. The
// ancestor is checked only on an object that was created, which is why the abstract rows leave it
// null.
struct ClassRow {
  // Serves as both the lookup key and the expected answer: the class name for a concrete row, the
  // stored name for an alias.
  const char* name;
  // Must agree with the registration: a class that gains or loses its create function has to
  // change between kConcrete and kAbstract here, or the first test fails on its row.
  Kind kind;
  const char* kindOf;  // an ancestor it reports, or null
};

// The order of rows does not matter to the tests, but their number does: the walk over the
// registry derives its lower bound from the size of this table. A class belongs here even when it
// cannot be created, because its record must still be found.
const ClassRow kClasses[] = {
    // framework/base
    {"CmObject", kConcrete, nullptr},
    {"CmString", kConcrete, "CmObject"},
    {"CmUID", kConcrete, "CmObject"},
    {"CmContainer", kAbstract, nullptr},
    {"CmLinkedList", kConcrete, "CmContainer"},
    {"CmQueue", kConcrete, "CmLinkedList"},
    {"CmArray", kConcrete, "CmContainer"},
    {"CmOrderedArray", kConcrete, "CmContainer"},
    {"CmDLinkedList", kConcrete, "CmContainer"},
    {"CmIDLinkedList", kConcrete, "CmContainer"},
    {"CmBTree", kConcrete, "CmContainer"},
    {"CmHashTable", kConcrete, "CmContainer"},
    {"CmDictionary", kConcrete, "CmDLinkedList"},
    {"CmBTreeDictionary", kConcrete, "CmBTree"},
    {"CmHashDictionary", kConcrete, "CmHashTable"},
    {"CmBitSet", kConcrete, "CmObject"},
    {"CmBuffer", kConcrete, "CmObject"},
    {"FSharedAllocator", kConcrete, "FAllocator"},
    {"FInitializer", kConcrete, "CmObject"},
    {"FTerminator", kConcrete, "CmObject"},
    {"FDependencies", kConcrete, "CmObject"},
    {"CmVariant", kConcrete, "CmObject"},
    // framework/io
    {"FStream", kAbstract, nullptr},
    {"FMemoryStream", kConcrete, "FStream"},
    {"FFileType", kConcrete, "CmObject"},
    {"FAttributes", kConcrete, "CmObject"},
    {"Attributes", kAlias, nullptr},
    {"FAttrList", kAbstract, nullptr},
    {"FObjectList", kConcrete, "FAttrList"},
    {"FXmlInstance", kConcrete, "FXmlObject"},
    {"FMessage", kConcrete, "CmObject"},
    {"FMessenger", kConcrete, "CmObject"},
    {"FReceiver", kConcrete, "CmObject"},
    {"FPath", kConcrete, "CmObject"},
    {"FNPath", kConcrete, "FPath"},
    {"FFileStream", kConcrete, "FStream"},
    {"FFileSystem", kAbstract, nullptr},
    {"FFileIterator", kConcrete, "CmObject"},
    {"FNFileIterator", kConcrete, "FFileIterator"},
    {"FFileIteratorUrlWrapper", kConcrete, "FFileIterator"},
    {"FileSystemEntry", kConcrete, "CmObject"},
    {"FArchiveManager", kConcrete, "CmObject"},
    {"FNFileSystem", kConcrete, "FFileSystem"},
    {"FDefaults", kConcrete, "CmObject"},
    {"FDefaultPool", kConcrete, "CmObject"},
    {"FXmlAttribute", kConcrete, "CmObject"},
    {"FXmlWriter", kConcrete, "CmObject"},
    {"UObjectFilter", kConcrete, "CmObject"},
    {"UFileFilter", kConcrete, "CmObject"},
    {"UTextFilter", kConcrete, "UFileFilter"},
    {"UConverter", kConcrete, "CmObject"},
    {"FConsole", kConcrete, "CmObject"},
    {"FStdConsole", kConcrete, "FConsole"},
    {"FUrl", kConcrete, "FPath"},
    {"NStream", kConcrete, "FStream"},
    {"NSocket", kConcrete, "CmObject"},
    {"NUDPStream", kConcrete, "NStream"},
    {"NBroadcastStream", kConcrete, "NStream"},
    {"NMessage", kConcrete, "FMessage"},
    {"NMessenger", kConcrete, "CmObject"},
    {"FStreamProxy", kConcrete, "FStream"},
    {"FStreamCounter", kConcrete, "FStream"},
    {"FBufferedStream", kConcrete, "FStream"},
    {"FBlockStreamReader", kConcrete, "FStream"},
    {"FEncryptionKey", kConcrete, "CmObject"},
    {"CmRegularExpression", kConcrete, "CmObject"},
    {"FModuleBase", kConcrete, "CmObject"},
    {"FModule", kConcrete, "FModuleBase"},
    {"FFileArchive", kConcrete, "FFileSystem"},
    {"FResourceArchive", kConcrete, "FFileArchive"},
    {"FVFileSystem", kConcrete, "FFileSystem"},
    {"FNode", kConcrete, "CmObject"},
    {"FTree", kConcrete, "CmObject"},
    {"FNodeID", kConcrete, "FMemoryStream"},
    // framework/controls
    {"UFileSelector", kConcrete, "CmObject"},
    {"UAddedWindow", kConcrete, "UWindow"},
    {"CmTime", kConcrete, "CmObject"},
    {"CmDate", kConcrete, "CmObject"},
    {"UImage", kConcrete, "UView"},
    {"UScaledImage", kConcrete, "UImage"},
    {"URepeatedImage", kConcrete, "UImage"},
    {"UTiledMarginImage", kConcrete, "UImage"},
    {"UTiledBorderImage", kConcrete, "UTiledMarginImage"},
    {"USecondsValue", kConcrete, "UIntValue"},
    {"UDateValue", kConcrete, "UIntValue"},
    {"UFormatedValue", kConcrete, "UIntValue"},
    {"UValueProxy", kConcrete, "UValue"},
    {"UAliasValue", kConcrete, "UValueProxy"},
    {"UValueSelector", kConcrete, "UValueProxy"},
    {"UKeySelector", kConcrete, "CmObject"},
    {"USlider", kConcrete, "UControl"},
    {"UVolumeSlider", kConcrete, "USlider"},
    {"UDialogController", kConcrete, "CmObject"},
    {"UScrollBar", kConcrete, "UDialogControl"},
    {"UCheckBoxBase", kConcrete, "UControl"},
    {"UCustomCheckBox", kConcrete, "UCheckBoxBase"},
    {"UCheckBox", kConcrete, "UCustomCheckBox"},
    {"UCustomRadioButton", kConcrete, "UCheckBoxBase"},
    {"URadioButton", kConcrete, "UCustomRadioButton"},
    {"URadioGroup", kConcrete, "UControl"},
    {"URadioValueGroup", kConcrete, "CmObject"},
    {"UOnlineHelp", kConcrete, "CmObject"},
    {"UHelpButton", kConcrete, "UTextButton"},
    {"UAlternateView", kConcrete, "UControl"},
    {"UAlignView", kConcrete, "UView"},
    {"UHoverPad", kConcrete, "UControl"},
    {"UScrollDisplayDef", kConcrete, "CmObject"},
    {"UScrollDisplay", kConcrete, "UControl"},
    {"USeparatorView", kConcrete, "UView"},
    {"UPasswordDisplay", kConcrete, "UTextEdit"},
    // framework/editing
    {"UDialog", kConcrete, "UWindow"},
    {"UProgressIntValue", kConcrete, "UIntValue"},
    {"UProgressBar", kConcrete, "UControl"},
    // framework/devices
    {"PEvent", kConcrete, "CmIDLink"},
    {"PEventQueue", kConcrete, "CmIDLinkedList"},
    {"PEventQueueLocked", kConcrete, "PEventQueue"},
    {"PMidiEvent", kConcrete, "PEvent"},
    {"PMidiStringBase", kAbstract, nullptr},
    {"PMidiString", kConcrete, "PMidiStringBase"},
    {"PSysexChunk", kConcrete, "CmObject"},
    {"PSysexEvent", kConcrete, "PMidiEvent"},
    {"PSmfEvent", kConcrete, "PEvent"},
    {"PCrescendo", kConcrete, "PMidiEvent"},
    {"PPort", kAbstract, nullptr},
    {"PInput", kConcrete, "PPort"},
    {"POutput", kConcrete, "PPort"},
    {"PMultiInput", kConcrete, "PInput"},
    {"PMultiOutput", kConcrete, "POutput"},
    {"PPortIDMapping", kConcrete, "CmObject"},
    {"PPortRegistry", kAbstract, nullptr},
    {"PDeviceTree", kConcrete, "FTree"},
    {"PDeviceNode", kConcrete, "FNode"},
    {"PDevice", kConcrete, "PDeviceNode"},
    {"PPortSetupDef", kAbstract, nullptr},
    {"PPortValue", kAbstract, nullptr},
    {"PPortSelectionDef", kAbstract, nullptr},
    {"PMidiPortSetupDevice", kConcrete, "PDevice"},
    {"PMergedMidiInput", kConcrete, "PDevice"},
    {"PMidiDevice", kConcrete, "PDevice"},
    {"PMidiSetupView", kConcrete, "UView"},
    {"PMidiOutput", kConcrete, "PMultiOutput"},
    {"PMidiInput", kConcrete, "PMultiInput"},
    {"PMidiInSocket", kConcrete, "PMidiOutput"},
    {"PMidiOutSocket", kConcrete, "PMidiInput"},
    {"PMidiParameterNode", kAbstract, nullptr},
    {"PMidiPortNode", kConcrete, "PMidiParameterNode"},
    {"PMidiChannelNode", kConcrete, "PMidiParameterNode"},
    {"PMidiInterface", kConcrete, "PDevice"},
    {"PMmeMidiDevice", kConcrete, "PMidiInterface"},
    {"PMmeMidiInSocket", kConcrete, "PMidiInSocket"},
    {"PMmeMidiOutSocket", kConcrete, "PMidiOutSocket"},
    {"PDirectMusicDevice", kConcrete, "PMidiInterface"},
    {"PDirectMusicInSocket", kConcrete, "PMidiInSocket"},
    {"PDirectMusicOutSocket", kConcrete, "PMidiOutSocket"},
    {"PStudioSetupItem", kConcrete, "CmObject"},
    {"PStudioSetup", kConcrete, "CmObject"},
    {"ParameterTagState", kConcrete, "CmObject"},
    {"FAttribPreset", kConcrete, "FAttributes"},
    {"PPresetBank", kAbstract, nullptr},
    {"PHostPresets", kConcrete, "PPresetBank"},
    {"PPresetChoiceValue", kConcrete, "UValue"},
    {"PBrowsePreset", kConcrete, "CmObject"},
    {"PPresetInformerBase", kAbstract, nullptr},
    {"PPresetChoiceInformer", kAbstract, nullptr},
    {"PPresetChoice", kConcrete, "UValueBox"},
    // framework/lists
    {"CmTokens", kConcrete, "CmObject"},
    {"GModel", kConcrete, "CmObject"},
    {"GTreeEntry", kConcrete, "CmIDLink"},
    {"GTree", kConcrete, "CmObject"},
    {"GContainerTree", kConcrete, "GTree"},
    {"GTreeInformer", kConcrete, "CmObject"},
    {"GTreeObjectsInformer", kConcrete, "GTreeInformer"},
    {"GTreeViewerBase", kConcrete, "GViewer"},
    {"GTreeViewer", kConcrete, "GTreeViewerBase"},
    {"GTreeViewBase", kConcrete, "UScrollView"},
    {"GTreeView", kConcrete, "GTreeViewBase"},
    {"GExplorerView", kConcrete, "UView"},
    {"GFolderViewer", kConcrete, "GTreeViewerBase"},
    {"GFolderTitleView", kConcrete, "UView"},
    {"GFolderView", kConcrete, "GTreeViewBase"},
    // the lists library's matrix view
    {"UMatrixDef", kConcrete, "CmObject"},
    {"UMatrixView", kConcrete, "UScrollView"},
    {"UMatrixClient", kConcrete, "UView"},
    {"USelectAllNoneView", kConcrete, "UView"},
    {"GSelection", kAbstract, nullptr},
    {"GTreeSelection", kConcrete, "GSelection"},
    {"GSelectionList", kConcrete, "GSelection"},
    {"GTreeCommand", kAbstract, nullptr},
    {"GTreeInsertCommand", kConcrete, "GTreeCommand"},
    {"GTreeRemoveCommand", kConcrete, "GTreeCommand"},
    {"GTreeMoveCommand", kConcrete, "GTreeCommand"},
    {"GTreeMacroCommand", kConcrete, "GTreeCommand"},
    {"UMultiPane", kConcrete, "UView"},
    {"UTabView", kConcrete, "UView"},
    {"UOffsetView", kConcrete, "UControl"},
    {"UStretchView", kConcrete, "UControl"},
    // framework/editing
    {"UDataPackage", kConcrete, "CmObject"},
    {"UDragPack", kConcrete, "UDataPackage"},
    {"UClipboard", kConcrete, "UDataPackage"},
    {"GEditModifiers", kConcrete, "CmObject"},
    {"GEditModifierPool", kConcrete, "CmObject"},
    {"GManipulationHook", kConcrete, "CmObject"},
    {"GManipulator", kConcrete, "CmObject"},
    {"GNullManipulator", kConcrete, "GManipulator"},
    {"GDirectManipulator", kConcrete, "GManipulator"},
    {"GSelectManipulator", kConcrete, "GManipulator"},
    {"GSizeManipulator", kConcrete, "GManipulator"},
    {"GLineManipulator", kConcrete, "GManipulator"},
    {"GToolButton", kConcrete, "UIconSwitch"},
    // the lists library's column lists, string lists and list box
    {"UColumn", kConcrete, "CmObject"},
    {"UColumnList", kConcrete, "CmObject"},
    {"UColumnView", kConcrete, "UView"},
    {"CmStringWithId", kConcrete, "CmString"},
    {"UStringListDef", kConcrete, "UMatrixDef"},
    {"UStringList", kConcrete, "UMatrixView"},
    {"UStringListWithTranslation", kConcrete, "UStringList"},
    {"GEditModifierView", kConcrete, "UView"},
    {"GEditModifierPreference", kConcrete, "GPreference"},
    {"GPreference", kConcrete, "GModel"},
    {"GPreferenceValue", kConcrete, "GPreference"},
    {"GPrefBoolValue", kConcrete, "GPreferenceValue"},
    {"GPathPreference", kConcrete, "GPreference"},
    {"GPreferenceManager", kConcrete, "CmObject"},
    {"UListBox", kConcrete, "UControl"},
    // the lists library's bitmap displays, expand views and extensible views
    {"UBitmapDisplay", kConcrete, "UControl"},
    {"UBitmapScale", kConcrete, "UControl"},
    {"UExpandView", kConcrete, "UView"},
    {"UExpansionBox", kConcrete, "USwitchBase"},
    {"UExtensibleView", kConcrete, "UView"},
    {"UTextView", kConcrete, "UView"},
    {"UTextEditorBuffer", kConcrete, "CmBuffer"},
    {"UTextEditorValue", kConcrete, "UValue"},
    {"UTextEditorView", kConcrete, "UControl"},
    {"UKeywordList", kConcrete, "CmObject"},
    // the lists library's path selector and path controllers
    {"UPathSelectorView", kConcrete, "UView"},
    {"UPathController", kConcrete, "FController"},
    {"UPathListController", kConcrete, "FController"},
    // framework/app
    {"GAction", kConcrete, "CmObject"},
    {"GActionProcessorBase", kConcrete, "CmObject"},
    {"GActionProcessor", kConcrete, "GActionProcessorBase"},
    {"GFilteredActionProcessor", kConcrete, "GActionProcessorBase"},
    {"GCombinedActionProcessor", kConcrete, "GActionProcessorBase"},
    {"GExecutor", kAbstract, nullptr},
    {"GMacroExecutor", kConcrete, "GExecutor"},
    {"GCommand", kConcrete, "CmObject"},
    {"GMacroCommand", kConcrete, "GCommand"},
    {"GCommandCategory", kConcrete, "CmObject"},
    {"GKeyCommand", kConcrete, "CmObject"},
    {"GCommandManager", kAbstract, nullptr},
    {"UMenuItem", kConcrete, "CmObject"},
    {"UCommandMenuItem", kConcrete, "UMenuItem"},
    {"UMenu", kConcrete, "UMenuItem"},
    {"UMenuBar", kConcrete, "CmObject"},
    {"UMenuValue", kConcrete, "UIntValue"},
    {"UOptionMenu", kConcrete, "UTextDisplay"},
    {"UOptionPopup", kConcrete, "UOptionMenu"},
    {"UColorSetPopup", kConcrete, "UOptionPopup"},
    {"UContextMenu", kConcrete, "CmObject"},
    {"USwitchBase", kConcrete, "UControl"},
    {"USwitch", kConcrete, "USwitchBase"},
    {"UIconSwitch", kConcrete, "USwitch"},
    {"UBlinkSwitch", kConcrete, "USwitch"},
    {"UCustomSwitch", kConcrete, "USwitch"},
    {"UTextSwitch", kConcrete, "USwitch"},
    {"UHelpSwitch", kConcrete, "UTextSwitch"},
    {"UStateTextSwitch", kConcrete, "USwitch"},
    {"UTransparentButton", kConcrete, "USwitchBase"},
    {"URadioGroupControl", kConcrete, "UView"},
    {"UComboBox", kConcrete, "UControl"},
    // framework/views
    {"UPoint", kConcrete, "CmObject"},
    {"URect", kConcrete, "CmObject"},
    {"UColor", kConcrete, "CmObject"},
    {"UFont", kConcrete, "CmObject"},
    {"UValue", kConcrete, "CmObject"},
    {"UPlugTarget", kConcrete, "CmObject"},
    {"UIntValue", kConcrete, "UValue"},
    {"UIntDefValue", kConcrete, "UIntValue"},
    {"UColorValue", kConcrete, "UIntValue"},
    {"UFloatValue", kConcrete, "UValue"},
    {"UFloatDefValue", kConcrete, "UFloatValue"},
    {"UStringValue", kConcrete, "UValue"},
    {"UStringListValue", kConcrete, "UIntDefValue"},
    {"URecentStringListValue", kConcrete, "UStringListValue"},
    {"URationalValue", kConcrete, "UValue"},
    {"GCommandValue", kConcrete, "UValue"},
    {"FControllerEntry", kConcrete, "CmObject"},
    {"UValueLinker", kConcrete, "CmObject"},
    {"UBrush", kConcrete, "CmObject"},
    {"UPen", kConcrete, "CmObject"},
    {"UPolygon", kConcrete, "CmObject"},
    {"UDrawDevice", kAbstract, nullptr},
    {"UPhysicalDrawDevice", kConcrete, "UDrawDevice"},
    {"UTransform2D", kConcrete, "CmObject"},
    {"UColorSpace", kConcrete, "CmObject"},
    {"UBitmap", kConcrete, "CmObject"},
    {"UView", kConcrete, "CmObject"},
    {"UWindow", kConcrete, "UView"},
    {"UBaseView", kConcrete, "UView"},
    {"FController", kConcrete, "CmObject"},
    {"UWindowController", kConcrete, "FController"},
    {"UAbstractPalette", kAbstract, nullptr},
    {"UPalette", kConcrete, "UAbstractPalette"},
    {"UDibPalette", kConcrete, "UAbstractPalette"},
    // framework/skin
    {"UBitmapResource", kAbstract, nullptr},
    {"UBitmapFile", kConcrete, "UBitmap"},
    {"UIconBitmap", kAbstract, nullptr},
    {"UDelegatedBitmap", kConcrete, "UBitmap"},
    {"UAnimatedBitmap", kConcrete, "UDelegatedBitmap"},
    {"UDynamicBitmap", kConcrete, "UDelegatedBitmap"},
    {"UBitmapCollection", kConcrete, "CmObject"},
    {"UBitmapAccess", kConcrete, "CmObject"},
    {"USkinBitmap", kConcrete, "UBitmap"},
    {"USkinBitmapCollection", kConcrete, "UBitmapCollection"},
    {"UDIBitmap", kAbstract, nullptr},
    {"UGraphicFileHandler", kAbstract, nullptr},
    {"UBitmapFileHandler", kConcrete, "UGraphicFileHandler"},
    {"UBitmapSection", kAbstract, nullptr},
    {"UFilmStrip", kAbstract, nullptr},
    {"UColorSet", kConcrete, "CmObject"},
    {"UIconEntry", kConcrete, "CmILink"},
    {"UFontDesc", kConcrete, "UFont"},
    {"UFontTable", kConcrete, "CmObject"},
    {"UBitmapFont", kAbstract, nullptr},
    {"UFilmStripAnimation", kAbstract, nullptr},
    {"UBlendAnimation", kAbstract, nullptr},
    {"URotateAnimation", kAbstract, nullptr},
    {"UViewClass", kConcrete, "CmILink"},
    {"UControlClass", kConcrete, "CmILink"},
    {"USchemeClass", kConcrete, "CmILink"},
    {"UIWizardVariable", kConcrete, "CmObject"},
    {"UIWizard", kConcrete, "CmObject"},
    {"UIEventHandler", kConcrete, "CmObject"},
    {"UIScriptExecutor", kConcrete, "UIEventHandler"},
    {"UAnimationExecutor", kConcrete, "UIEventHandler"},
    {"UIEventCollection", kConcrete, "CmObject"},
    {"UIWizardService", kConcrete, "CmObject"},
    {"URibbonSlider", kConcrete, "USlider"},
    {"UBitmapSlider", kConcrete, "USlider"},
    {"UAnimatedImage", kConcrete, "UImage"},
    {"UCustomImage", kAbstract, nullptr},
    {"UBitmapScrollDisplayDef", kConcrete, "UScrollDisplayDef"},
    {"UColorCell", kConcrete, "UControl"},
    {"UColorCellArray", kConcrete, "UControl"},
    {"UColorSelector", kConcrete, "CmObject"},
    {"UHostView", kConcrete, "UView"},
    {"UHostPolygon", kConcrete, "CmObject"},
    // framework/shell: preset values and views
    {"UPresetListValue", kConcrete, "UValue"},
    {"UPresetController", kConcrete, "CmObject"},
    {"UPresetControllerHook", kConcrete, "CmObject"},
    {"UPresetOptionMenu", kConcrete, "UOptionMenu"},
    {"UPresetView", kConcrete, "UView"},
    {"UOrganizePresetsDialog", kConcrete, "UModalDialog"},
    // framework/shell presets
    {"FPreset", kConcrete, "CmObject"},
    {"PPreset", kAlias, nullptr},
    {"FPresetList", kConcrete, "CmObject"},
    {"PPresetList", kAlias, nullptr},
    {"FPresetListOwnFile", kConcrete, "FPresetList"},
    {"FFilePresetList", kConcrete, "FPresetList"},
    {"FMultiPreset", kConcrete, "CmObject"},
    {"FPresetPointer", kConcrete, "CmObject"},
    {"FPresetPointerList", kConcrete, "CmLinkedList"},
    {"FPresetPool", kConcrete, "CmObject"},
    // framework/shell
    {"GPreferenceEditor", kConcrete, "UModalDialog"},
    {"GPreferenceTreeInformer", kConcrete, "GTreeInformer"},
    {"UAboutDialog", kConcrete, "UModalDialog"},
    // framework/shell window browser
    {"GWindowsInformer", kConcrete, "GTreeInformer"},
    {"GWindowsBrowserView", kConcrete, "UView"},
    {"GWindowsBrowserWindow", kConcrete, "UDocWindow"},
    {"GWindowsBrowserDialog", kConcrete, "UModalDialog"},
    // framework/shell key command editor
    {"GCommandEditor", kConcrete, "UModalDialog"},
    {"GCommandEditorView", kConcrete, "UView"},
    {"UKeyCodeEdit", kConcrete, "UTextDisplay"},
    // framework/shell skin-based key command editor
    {"GCommandEditController", kConcrete, "UDialogController"},
    {"GCommandInformer", kConcrete, "GTreeInformer"},
    // one application per program: registered, never made by name
    {"UApplication", kAbstract, nullptr},
    {"GApplication", kAbstract, nullptr},
    // framework/shell: application documents
    {"GDocument", kConcrete, "CmObject"},
    {"GRecentDocumentPaths", kConcrete, "CmObject"},
    {"GOpenDocumentOptions", kConcrete, "UModalDialog"},
    // framework/shell window layouts
    {"UWindowState", kConcrete, "CmObject"},
    {"UWindowLayout", kConcrete, "CmObject"},
    {"UWindowFactory", kAbstract, nullptr},
    // framework/shell window manager, its panel and the new-layout dialog
    {"UWindowManager", kConcrete, "CmObject"},
    {"UWindowManagerPanel", kConcrete, "UPanel"},
    {"UNewLayoutDialog", kConcrete, "UModalDialog"},
    // framework/shell preference page, usage profile, openers and link view
    {"UsageProfile", kConcrete, "CmObject"},
    {"UsageProfiler", kConcrete, "CmObject"},
    {"GHTMLBrowser", kConcrete, "CmObject"},
    {"ULinkView", kConcrete, "UView"},
    {"GPrefLink", kConcrete, "GPreference"},
    {"GMaxUndoValue", kConcrete, "UIntValue"},
    // framework/shell custom view settings
    {"UCustomSettingsItem", kConcrete, "CmObject"},
    {"UExtCustomSettingsItem", kConcrete, "UCustomSettingsItem"},
    {"UCustomSettingsGroup", kConcrete, "CmObject"},
    {"UCustomViewSettings", kConcrete, "CmObject"},
    {"UExtCustomViewSettings", kConcrete, "UCustomViewSettings"},
    // framework/shell plug windows
    {"UPlugWindowManager", kConcrete, "CmObject"},
    {"UPlugWindowFactory", kConcrete, "UWindowFactory"},
    // framework/shell colour theme editor
    {"UColorThemeItemList", kConcrete, "UMatrixDef"},
    {"UColorThemePanel", kConcrete, "UPanel"},
    // framework/shell colour themes (one manager per program: never made by name)
    {"UColorThemeItem", kConcrete, "CmObject"},
    {"UColorTheme", kConcrete, "CmObject"},
    {"UColorThemeManager", kAbstract, nullptr},
    {"UColorThemeBitmap", kConcrete, "UDelegatedBitmap"},
    // framework/shell custom views
    {"UCustomView", kConcrete, "UView"},
    {"UExtCustomView", kConcrete, "UCustomView"},
    {"UCustomGroupView", kConcrete, "URowColumn"},
    // framework/shell component controllers and values
    {"UPluginController", kConcrete, "FController"},
    {"UPluginValue", kConcrete, "UValue"},
    // framework/shell plug views
    {"UPlugView", kConcrete, "UView"},
    {"UHostPlugView", kConcrete, "CmObject"},
    // framework/shell component matrix
    {"UPlugColDef", kConcrete, "CmObject"},
    {"UPlugMatrixDef", kConcrete, "UMatrixDef"},
    {"UMatrixValue", kConcrete, "UValue"},
    // framework/shell script objects and the script-drawn view
    {"USDrawDevice", kConcrete, "CmObject"},
    {"USView", kConcrete, "CmObject"},
    {"USScheme", kConcrete, "CmObject"},
    {"USSkin", kConcrete, "CmObject"},
    {"USAlert", kConcrete, "CmObject"},
    {"USConsole", kConcrete, "CmObject"},
    {"USApplication", kConcrete, "CmObject"},
    {"USBitmap", kConcrete, "CmObject"},
    {"USRect", kConcrete, "CmObject"},
    {"USTimer", kConcrete, "CmObject"},
    {"UGraphicsView", kConcrete, "UView"},
    // framework/shell component hosting
    {"UHostMenuBar", kConcrete, "CmObject"},
    {"UHostList", kConcrete, "CmObject"},
    // framework/shell skin packs
    {"FSkinPack", kConcrete, "CmObject"},
    {"FSkinManager", kConcrete, "CmObject"},
    // player: the editor window, and the application (one per program, never made by name)
    {"KzoPlugEditorWind", kConcrete, "UDocWindow"},
    {"SondrelSetup", kConcrete, "FController"},
    {"SondrelSetupDialog", kConcrete, "UWindow"},
    {"SondrelApplication", kAbstract, nullptr},
};

// The view classes the skin's view factory makes by name once the libraries registered them.
const char* const kFactoryViews[] = {
    // the skin's view factory
    "UView", "UBaseView", "UCursorView", "UTextDisplay", "UTextEdit", "ULabel", "UTextButton",
    "UHelpButton",
    "UFrame", "URowColumn", "URackView", "USlider", "UVolumeSlider",
    "URibbonSlider", "UBitmapSlider", "UImage", "URadioGroup",
    // layout views, hover pad and scroll display
    "UAlignView", "UAlternateView", "UHoverPad", "UScrollDisplay",
    // the separator between the views of a separated group
    "USeparatorView",
    // the progress bar
    "UProgressBar",
    // the lists library's layout views
    "UMultiPane", "UTabView",
    // the lists library's list box
    "UListBox",
    // the lists library's bitmap displays, expand views and extensible views
    "UBitmapDisplay", "UBitmapScale", "UExpandView", "UExtensibleView",
    // the lists library's text view and text editor
    "UTextView", "UTextEditorView",
    // the app library's option menu
    "UOptionMenu",
    // the application library's switches and list radio group
    "USwitch", "UIconSwitch", "UBlinkSwitch", "UTextSwitch", "UTransparentButton", "URadioGroupControl",
    // the shell library's link view
    "ULinkView",
    // the shell library's script-drawn view
    "UGraphicsView",
};

// The skin's control classes the libraries register by name.
const char* const kControlClasses[] = {
    // the controls library
    "alternative",
    // the app library
    "combobox",
};

// The skin's control classes the libraries register from start-up hooks.
const char* const kStartUpControlClasses[] = {
    // the lists library
    "ExpansionBox",
    // the skin library (with a UI wizard)
    "colorcell",
};

// One id that the host may ask for. With a class name the created object is also asked which class
// it is; without one the test goes no further than that something was created and can be released.
struct HostClassRow {
  // The key passed to createHostObject(), and the text that marks a failure in the test's output.
  FUID classId;
  const char* className;  // the framework class behind what the id gives; null for a service
                          // that is no framework object
};

// Several ids may lead to one class, as the three for FDefaultPool and the four for FNFileSystem
// do, and each is created separately. Classes may appear here without a row in kClasses, such as
// NLocalHostInfo and PSoloManager, so this table is not a subset of the other.
const HostClassRow kHostClasses[] = {
    {FUID(0x9B3554AA, 0x04E94449, 0x9034D05B, 0x61F454F0), "FMessage"},
    {FUID(0xC3BB1A7E, 0x4A0042AB, 0x95143F8E, 0x6042499D), "FMessenger"},
    {FUID(0xF5246D56, 0x86544D60, 0xB026AFB5, 0x7B697B37), nullptr},  // FPlugDependencies
    {FUID(0x1E918FA1, 0x96E911D5, 0xBECC00A0, 0xC9A636BC), nullptr},  // XML parser
    {FUID(0x2537E8B9, 0xF40C4885, 0x8FFD8E5D, 0x5FE6C312), nullptr},  // XML parser
    {FUID(0xB17ED555, 0xCA824F33, 0xAF3AE93C, 0x6B7260B7), "FXmlWriter"},
    {FUID(0x4E0B7D22, 0x92C64A5F, 0xB3187E6A, 0x0C5D2F91), nullptr},  // attribute table access
    {FUID(0x4E0B7D23, 0x92C64A5F, 0xB3187E6A, 0x0C5D2F91), nullptr},  // attribute table access
    {FUID(0x4E0B7D24, 0x92C64A5F, 0xB3187E6A, 0x0C5D2F91), "FAttributes"},
    {FUID(0x5A7C3E11, 0x6D2B4F08, 0x8E41A2C7, 0x93B05D6E), "FNPath"},
    {FUID(0x5A7C3E12, 0x6D2B4F08, 0x8E41A2C7, 0x93B05D6E), "FNPath"},
    {FUID(0x7D31C6A5, 0x2E8F4B19, 0xA64D0F3B, 0x58E2C917), "FNFileIterator"},
    {FUID(0x3C9E5B71, 0x0A4D4E26, 0x9F13B8C2, 0x6D7E0F45), "FNFileSystem"},
    {FUID(0x3C9E5B72, 0x0A4D4E26, 0x9F13B8C2, 0x6D7E0F45), "FNFileSystem"},
    {FUID(0x14960B00, 0xA15411D5, 0xBECC00A0, 0xC9A636BC), "FDefaultPool"},
    {FUID(0x6A534E7E, 0xFB5C424C, 0x8FA86035, 0x6CAA9C13), "FDefaultPool"},
    {FUID(0x16F53ECD, 0xF4CC455A, 0xB765DA9F, 0x70E53E53), "FDefaultPool"},
    {FUID(0xC43DB558, 0x6A6A11D6, 0x8E300003, 0x930B0DAE), "NStream"},
    {FUID(0xBF9D436F, 0xF7924635, 0x89ED1234, 0x829B3E9F), "NLocalHostInfo"},
    {FUID(0x6E0C4F21, 0x9B7A4D38, 0xA5E241C7, 0xD90B3F66), "FUrl"},
    {FUID(0x6C1F2A43, 0x3B7E4D11, 0x9A52C0DE, 0x1D8E7F30), "CmTime"},
    {FUID(0x6C1F2A41, 0x3B7E4D11, 0x9A52C0DE, 0x1D8E7F30), "CmDate"},
    {FUID(0x6F1A9248, 0x4D0548A6, 0x88FCF26A, 0xAF46D307), "UValue"},
    {FUID(0x5ABBE926, 0xA52F4F46, 0x93593657, 0x5562669A), "UIntDefValue"},
    {FUID(0x20042660, 0x62E44B3C, 0x9384A3AA, 0x1968EF4B), "UFloatDefValue"},
    {FUID(0xFDD71653, 0x030545AD, 0x95DBBBB8, 0x46E2BD74), "UStringValue"},
    {FUID(0x220D8C5A, 0xF2FE42E9, 0xB8B0EBC0, 0x9CC2DE74), "UStringListValue"},
    {FUID(0x1B8853E2, 0xA7C14F2E, 0x9D2B1945, 0x86D0735E), "UFloatTransformValue"},
    {FUID(0x7EA3DDA1, 0x07904977, 0x97A48588, 0xC1B71185), nullptr},  // component registry
    {FUID(0x2C7D41E3, 0x8A5B4F06, 0x93E1D75C, 0x4B0A6F18), nullptr},  // alert service
    {FUID(0x5D1C7A40, 0x3B2E4F19, 0x8A6D2C71, 0xE40B9F53), "GCommandManager"},  // command host
    {FUID(0x8B31F6A2, 0x4E7C49D5, 0xA2C85B13, 0x60F9D7E4), "UCommandMenuItem"},
    {FUID(0x1F4D8C37, 0x92A64B0E, 0x87D3E21F, 0x5C0A6B98), "UMenu"},
    {FUID(0x3E6A91C4, 0x5B2D4F87, 0x9C10A4E3, 0x7D58B216), "UMenuValue"},
    {FUID(0x739A30DB, 0x22644812, 0x8FE9297A, 0x89EEF4FC), nullptr},  // translation table
    {FUID(0xBAA3B8AD, 0x4C64430A, 0x96965596, 0xF49206ED), nullptr},  // translation table
    {FUID(0x09DBE9EC, 0x892B4721, 0x908E53D0, 0x941493DF), "UBitmapAccess"},
    {FUID(0x69D88FB6, 0xBF9E4275, 0xBDEDF5FC, 0x15555752), "UBitmapAccess"},
    {FUID(0xD7D198F9, 0xF68B47B8, 0xBEB8A933, 0x07472D44), "UIWizard"},  // skin wizard service
    {FUID(0xF67EDA81, 0xC0B44887, 0xBCA6D40F, 0x8D0A65B1), "UIWizard"},  // skin wizard service
    {FUID(0xFE89F65F, 0xC2784099, 0xAD9C9424, 0xA61BC938), "UHostView"},
    {FUID(0x5C208435, 0xB7864DC6, 0xBD23ED67, 0x324F04E1), "UHostPolygon"},
    {FUID(0x8E21A5D0, 0x46B34C9F, 0xA07C2B31, 0x5E6D9F42), nullptr},  // string list window
    {FUID(0x4B1E7A90, 0x3C5D4E21, 0x9A0F6B27, 0xD83C51E4), "UTextEditorValue"},
    {FUID(0x23F569F3, 0x6EBE44D6, 0x9C0364CE, 0x6908C3E8), "UPlugWindowManager"},
    {FUID(0x41D044E8, 0x3C8641ED, 0x8C35949E, 0xA64E65FF), "UMatrixValue"},
    {FUID(0x0407EB04, 0x37134E28, 0x9A8234AB, 0x4877B109), nullptr},  // object comparer
    {FUID(0x231C02C4, 0x81A04725, 0x9C48705D, 0x5EDC66B3), "UHostMenuBar"},
    {FUID(0x8E8562D8, 0x67F54576, 0x817561CF, 0xC2B134E3), "UHostList"},
    {FUID(0xE75C4FCC, 0x3E32494D, 0x85F22763, 0x851CEED4), "FNFileSystem"},
    {FUID(0xA1EBF758, 0x29F542BB, 0x8C3F6165, 0xA2284D4B), "FNFileSystem"},
    {FUID(0x9CA540D4, 0xF5D54822, 0xA7CD4CEC, 0x32EB4212), "PSoloManager"},  // solo manager
    {FUID(), nullptr},  // progress service
};

// Safe to repeat, which the tests rely on, since each calls it and may be run alone. The calls are
// not in order of derivation: the controls come before the views, although UImage, listed with the
// controls, descends from UView. There is no call for the base and io libraries, so the classes
// listed under those headings have to be registered by way of the calls made here.
void registerEverything() {
  registerFrameworkControls();
  registerFrameworkDevices();
  registerFrameworkViews();
  registerFrameworkLists();
  registerFrameworkApp();
  registerFrameworkSkin();
  registerFrameworkEditing();
  registerFrameworkShell();
  registerPlayer();
}

// Has to be the first test in the process that registers anything, because the registry outlives
// each test. Running in a shuffled order, or repeating the tests within one process, makes the
// opening check fail although the libraries are in order.
TEST(CreateByName, EveryListedClassIsFoundAndCreatedByName) {
  // A registry that exists already would mean that some static object registered itself at load
  // time, and then the later lookups would not prove that the explicit calls are what brings the
  // classes in.
  EXPECT_EQ(CmClassRegistry::instance(), nullptr) << "nothing registers before the call";
  registerEverything();
  // Asked for only now, since the pointer was null before: the registry comes into being with the
  // registrations.
  CmClassRegistry* registry = CmClassRegistry::instance();
  ASSERT_NE(registry, nullptr);
  for (const ClassRow& row : kClasses) {
    // Names the row in each failure below, as the checks themselves mostly show only pointers and
    // counts.
    SCOPED_TRACE(row.name);
    const CmMetaClass* record = registry->findMetaClass(row.name);
    // An ASSERT leaves the whole test, so a missing record hides the state of the rows after it.
    // Fix the first reported name, then run again.
    ASSERT_NE(record, nullptr);
    // Takes the name and not the record just found, so the path that an archive reader uses is the
    // one tested.
    CmObject* object = CmClassRegistry::createObject(row.name);
    // The record of an abstract class exists so that others can name it as an ancestor, but
    // creating from it must give null. The loop moves on here because everything below uses the
    // object.
    if (row.kind == kAbstract) {
      EXPECT_EQ(object, nullptr);
      continue;
    }
    ASSERT_NE(object, nullptr);
    // Creation hands over exactly one reference, and the release at the end of the loop counts on
    // it. A constructor that kept an extra one would show up here.
    EXPECT_EQ(object->getRefCount(), 1);
    if (row.kind == kAlias) {
      // The class behind an alias has another name, so the record is not compared; what counts is
      // the name under which the object would be stored. The std::string makes this a comparison
      // of text, not of pointers.
      EXPECT_EQ(object->getMetaClass()->getStoredName(), std::string(row.name));
    } else {
      // Compares the pointers, so the object must report the very record its name led to. A class
      // that merely inherited its parent's answer, say a UTextSwitch reporting the record of
      // USwitch, fails here.
      EXPECT_EQ(object->getMetaClass(), record);
      // The class name is a separate answer from the record, so it is checked on its own.
      EXPECT_STREQ(object->getClassName(), row.name);
    }
    if (row.kindOf) {
      // Rows chain up: CmQueue is checked against CmLinkedList, and the row of CmLinkedList
      // against CmContainer, so between them the rows cover a longer line of descent than each one
      // names.
      EXPECT_TRUE(object->isKindOf(row.kindOf));
    }
    // The release returns the count that is left. Zero shows that the only reference was given
    // back and that neither the constructor nor the calls above left another behind.
    EXPECT_EQ(object->release(), 0);
  }
}

// Goes the other way round from the test before it: it starts from the registry and not from the
// table, so a class that was registered but never listed in kClasses is created and checked as
// well.
TEST(CreateByName, EveryRegisteredRecordCreatesItsOwnClass) {
  registerEverything();
  CmClassRegistry* registry = CmClassRegistry::instance();
  ASSERT_NE(registry, nullptr);
  int created = 0;
  // The function runs once for each record. Its return statements, including the one inside
  // ASSERT_NE, leave only this call, so after a failure the walk goes on with the next record.
  registry->forEach([&](const CmMetaClass* record) {
    // Held as a std::string so that the comparison with "CmObject" further down is one of text.
    const std::string name = record->getName();
    CmObject* object = CmClassRegistry::createObject(name.c_str());
    // Whether a record can create is read from the record itself here, where the first test takes
    // it from the table. Creation is tried in both cases, so a record without a function must lead
    // to null and not to a crash.
    if (!record->getCreateFunction()) {
      EXPECT_EQ(object, nullptr) << name;
      return;
    }
    ASSERT_NE(object, nullptr) << name;
    // Counted only once the object exists, so the total below stands for objects really made, not
    // for records that claim to make them.
    ++created;
    // An alias record has no parent; its objects are stored under the alias.
    if (record->getParent() || name == "CmObject") {
      // CmObject is let in by name because, as the root, it has no parent either and would
      // otherwise be taken for an alias.
      EXPECT_EQ(object->getMetaClass(), record) << name;
    } else {
      // For an alias such as PPreset only the stored name has to match; the object may report a
      // record other than the one being visited.
      EXPECT_EQ(object->getMetaClass()->getStoredName(), name);
    }
    // Also keeps the walk from piling up objects, since each one is gone before the next record is
    // visited.
    EXPECT_EQ(object->release(), 0) << name;
  });
  // Guards against a registry that has lost many classes, which the walk alone would not notice,
  // as it checks only what is there. The table's 36 abstract rows create nothing yet count towards
  // its size, so with N rows the bound is N - 4 while the listed rows supply at most N - 36. At
  // least 32 creatable classes outside the table must make up the rest, and each new abstract row
  // raises the bound by one.
  EXPECT_GE(created, int(sizeof kClasses / sizeof kClasses[0]) - 4);
  // Taken after the walk and just before the repeated call, so that the repeated call is the only
  // thing that could change it.
  int count = registry->getCount();
  registerEverything();
  // This is the rule that lets each test call registerEverything(): a registration call that added
  // its records again would raise the count here.
  EXPECT_EQ(registry->getCount(), count) << "a second call registers nothing again";
}

// Uses the skin's own table of view creators, which is apart from the class registry: a class can
// be creatable by name there and still be unknown to the factory.
TEST(CreateByName, TheSkinFactoryMakesEveryListedViewClassByName) {
  registerEverything();
  for (const char* name : kFactoryViews) {
    SCOPED_TRACE(name);
    // Looked up on its own first, so that a view class nobody registered with the factory is told
    // apart from one whose creator fails.
    ASSERT_NE(findViewCreator(name), nullptr);
    // A new description for each name, so nothing set for one view is carried over to the next.
    UIViewMaking making;
    making.className = name;
    // Gives each view a real area of 40 by 20, as a skin description would, so the creators are
    // not tested with an empty rectangle.
    making.rect = URect(0, 0, 40, 20);
    making.title = "made";
    UView* view = makeViewByName(making);
    ASSERT_NE(view, nullptr);
    // Asks for the exact class, so a creator that falls back to a parent, such as a UImage made
    // for "UBitmapSlider", does not pass.
    EXPECT_STREQ(view->getClassName(), name);
    // The view was never put into a parent, so the caller holds its only reference and the release
    // must bring the count to zero.
    EXPECT_EQ(view->release(), 0);
  }
}

// Covers the control classes that are present right after the registration calls, without any
// start-up step. Those that come from hooks are in kStartUpControlClasses and have a test of their
// own.
TEST(CreateByName, EveryListedControlClassIsRegistered) {
  registerEverything();
  for (const char* name : kControlClasses) {
    UControlClass* entry = findControlClass(name);
    // An ASSERT, because the next line reads the entry.
    ASSERT_NE(entry, nullptr) << name;
    // Only the presence of the maker is checked; no control is made here. An entry without one
    // would be found by name and still be of no use to a skin.
    EXPECT_NE(entry->maker, nullptr) << name;
  }
}

// Stands apart from kFactoryViews because the loop over that table wants the view to report the
// name it was asked for. Here the two differ: the factory knows "USizeHandle", but the object it
// makes answers "UView".
TEST(CreateByName, TheSizeHandleIsMadeByNameAndReportsAPlainView) {
  registerEverything();
  UIViewMaking making;
  making.className = "USizeHandle";
  making.rect = URect(0, 0, 16, 16);
  making.title = "";
  // Confirms that the name itself is registered. Without this, a factory that made a plain UView
  // for an unknown name would pass the class check below.
  ASSERT_NE(findViewCreator("USizeHandle"), nullptr);
  UView* view = makeViewByName(making);
  ASSERT_NE(view, nullptr);
  // If the size handle ever gets a class name of its own, this line fails, and the name can then
  // move into kFactoryViews.
  EXPECT_STREQ(view->getClassName(), "UView");
  EXPECT_EQ(view->release(), 0);
}

// Follows the start of a program step by step: registered but not started, then started, then
// ended. No test above it runs the deferred registrations or the initializers, and its first loop
// depends on that.
TEST(CreateByName, EveryListedHostClassIsCreatedByIdAfterStartUp) {
  registerEverything();
  // Goes through the whole table before the first start step, so an id that answers too early is
  // reported by itself. It is an EXPECT, so the remaining ids are still tried.
  for (const HostClassRow& row : kHostClasses)
    EXPECT_EQ(createHostObject(row.classId), nullptr) << "registrations wait for the start";
  // The first of the start steps. The registration calls only leave host classes waiting, and this
  // call makes them known; the ones that hooks add follow with the initializers.
  runDeferredRegistrations();
  // Has to come before the initializers: a second run of them does nothing, so a hook that missed
  // the wizard would not get another chance.
  UIWizard::instance();  // hooks that want the UI wizard find it
  runInitializers();  // hooks that register host classes
  for (const HostClassRow& row : kHostClasses) {
    // Room for 32 characters and the closing zero: an id has 128 bits, and each hexadecimal digit
    // shows four of them.
    char id[33];
    row.classId.toString(id);
    SCOPED_TRACE(id);
    FUnknown* made = createHostObject(row.classId);
    // For a row without a class name this is the main check, since a service offers no class to
    // compare.
    ASSERT_NE(made, nullptr);
    if (row.className) {
      // Set to null first, and read only after the query has reported success.
      void* object = nullptr;
      // This query gives the framework object behind the interface as an untyped pointer. It is
      // made only for rows with a class name, because a service that is no framework object has
      // none to give.
      ASSERT_EQ(made->queryInterface(FUID(), &object), kResultOk);
      // The cast from void* does no conversion, so it holds only because the query hands out a
      // CmObject pointer. Casting `made` directly would not do, as an interface can lie at another
      // address within the object.
      EXPECT_STREQ(static_cast<CmObject*>(object)->getClassName(), row.className);
    }
    // The object arrived as an FUnknown, so its reference goes back through that interface. The
    // count is not checked, unlike in the tests by name.
    made->releaseThunk();
  }
  // Ends what runInitializers() began, and comes after the last object has been released.
  runTerminators();
}

// Needs no fixed place among the tests. Run alone, it starts the hooks itself; run after the host
// class test, it finds what the hooks registered then, because the terminators do not take the
// control classes away.
TEST(CreateByName, StartUpHooksRegisterTheirControlClasses) {
  registerEverything();
  // The skin library's "colorcell" is registered only when a UI wizard exists, so without this
  // line the test would fail when run alone.
  UIWizard::instance();
  runInitializers();  // nothing when an earlier test ran them: the classes stay registered
  for (const char* name : kStartUpControlClasses) {
    UControlClass* entry = findControlClass(name);
    // A null entry means either that the hook did not run or that it found no wizard.
    // "ExpansionBox" comes first and does not need the wizard, so which of the two names fails
    // helps to tell these apart.
    ASSERT_NE(entry, nullptr) << name;
    // As with the other control classes, the entry must bring a maker; the control itself is not
    // made.
    EXPECT_NE(entry->maker, nullptr) << name;
  }
}

}  // namespace create_by_name
