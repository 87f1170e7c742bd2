#pragma once
// The desktop's Secret Service (through libsecret when the program was built
// with it and a session bus is there). Plain std::string API: glib's headers
// stay out of Qt code.
#include <optional>
#include <string>

namespace kesp {

// True when a Secret Service can be asked at all.
bool SecretServiceAvailable();
// Stores secret under key (the settings file it belongs to); false on failure.
bool SecretServiceStore(const std::string& key, const std::string& secret);
// The stored secret; nullopt when there is none or the service failed.
std::optional<std::string> SecretServiceLookup(const std::string& key);
void SecretServiceClear(const std::string& key);

}  // namespace kesp
