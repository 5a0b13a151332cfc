// ServiceRegistry: where one module finds the implementation of a role another module provides.
//
// A role is a small interface owned by the side that calls it (shell/roles/, player/roles/). The
// bodies of its virtual functions are the fallback behaviour, used while nobody has registered an
// implementation, so the caller runs on its own (the shell boots and navigates without a player
// record, a run controller or a server connection).
//
// A module registers its implementations once, in its registration file:
//   static PlayerProgressFromRecord progress;
//   Services::Register<PlayerProgress>(progress);
// and callers ask for the role:
//   Services::Get<PlayerProgress>().SavePlayerData();
// Tests put their own implementation in place for a scope with Services::Scoped<Role>, which puts
// the previous one back. Main thread only.
#pragma once

namespace Wispmarsh::Services {

namespace Detail {
// One slot per role type: a function-local static of a template is unique in the program.
template <class Role>
Role*& Slot() {
    static Role* slot = nullptr;
    return slot;
}
}  // namespace Detail

// The registered implementation, or the role's fallback.
template <class Role>
Role& Get() {
    if (Role* registered = Detail::Slot<Role>()) return *registered;
    static Role fallback;
    return fallback;
}

template <class Role>
bool IsRegistered() {
    return Detail::Slot<Role>() != nullptr;
}

// The implementation must outlive its registration (registration files use statics).
template <class Role>
void Register(Role& implementation) {
    Detail::Slot<Role>() = &implementation;
}

// Only removes the registration if it is still this implementation.
template <class Role>
void Unregister(Role& implementation) {
    if (Detail::Slot<Role>() == &implementation) Detail::Slot<Role>() = nullptr;
}

// Registers an implementation for the lifetime of this object, then restores what was there.
template <class Role>
class Scoped {
public:
    explicit Scoped(Role& implementation) : _previous(Detail::Slot<Role>()) {
        Detail::Slot<Role>() = &implementation;
    }
    ~Scoped() { Detail::Slot<Role>() = _previous; }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

private:
    Role* _previous;
};

}  // namespace Wispmarsh::Services
