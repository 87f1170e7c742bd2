/*
 * Stores, looks up and clears one proxy password per settings key in the desktop Secret Service
 * through libsecret's synchronous calls. All entries use one schema whose single string attribute,
 * "settings", holds the key. Each call first checks SecretServiceAvailable and otherwise reports
 * nothing stored. GLib errors are freed and show only as false or nullopt.
 */
#include "update/secretservice.h"

#include <cstdlib>

#include <libsecret/secret.h>

namespace kesp {

namespace {

const SecretSchema* Schema() {
  // Static so the pointer passed to libsecret stays valid. Store, lookup and clear must use the
  // same schema name and attribute to find the same entry.
  static const SecretSchema schema = {"de.kesp-software.Update.Proxy",
                                      SECRET_SCHEMA_NONE,
                                      {{"settings", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

}  // namespace

bool SecretServiceAvailable() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* off = std::getenv("KESP_NO_SECRET_SERVICE");
  // Needs a non-empty session bus address and the opt-out variable unset or empty.
  return bus && *bus && !(off && *off);
}

bool SecretServiceStore(const std::string& key, const std::string& secret) {
  if (!SecretServiceAvailable()) return false;
  GError* err = nullptr;
  // Stored in the default collection under a readable label; a second store with the same key
  // replaces the first.
  const gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, "KESP Update: Proxy-Passwort",
                                                 secret.c_str(), nullptr, &err, "settings", key.c_str(), nullptr);
  if (err) g_error_free(err);
  return ok;
}

std::optional<std::string> SecretServiceLookup(const std::string& key) {
  if (!SecretServiceAvailable()) return std::nullopt;
  GError* err = nullptr;
  gchar* pw = secret_password_lookup_sync(Schema(), nullptr, &err, "settings", key.c_str(), nullptr);
  if (err) g_error_free(err);
  if (!pw) return std::nullopt;
  std::string out(pw);
  // The string is copied first, then freed with libsecret's own function rather than a plain free.
  secret_password_free(pw);
  return out;
}

void SecretServiceClear(const std::string& key) {
  if (!SecretServiceAvailable()) return;
  GError* err = nullptr;
  secret_password_clear_sync(Schema(), nullptr, &err, "settings", key.c_str(), nullptr);
  if (err) g_error_free(err);
}

}  // namespace kesp
