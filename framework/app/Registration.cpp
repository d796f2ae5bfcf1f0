#include "framework/app/Registration.h"

#include "framework/app/Action.h"
#include "framework/app/ActionProcessor.h"
#include "framework/app/Executor.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Registration.h"

void registerFrameworkApp() {
  registerFrameworkIo();
  CmClassRegistry::registerClasses({
      &GAction::kMetaClass,
      &GActionProcessorBase::kMetaClass,
      &GActionProcessor::kMetaClass,
      &GFilteredActionProcessor::kMetaClass,
      &GCombinedActionProcessor::kMetaClass,
      &GExecutor::kMetaClass,
      &GMacroExecutor::kMetaClass,
  });
}
