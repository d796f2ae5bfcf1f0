/*
 * Stores a connectable's name and owner; a rename is stored before it is counted and sent out.
 */
#include "engine/kernel/Connectable.h"

#include <utility>

ADspConnectable::ADspConnectable(ADspModule* owner, std::string name, bool published)
    : name_(std::move(name)), owner_(owner), published_(published) {}

void ADspConnectable::setName(const std::string& name) {
  name_ = name;
  incrementChangeCount();
  notify(NotifyCode::NameChanged);
}
