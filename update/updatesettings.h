#pragma once
// The update settings, "Software\KESP Software\Update" in the settings
// layer: "url", "mylasturl", "UseProxy", "proxy", "proxyport",
// "Authentication", "proxyuser", "proxypwd".
//
// The proxy password is kept for the user only: in the desktop's Secret
// Service when there is one ("proxypwd" holds "*secret-service*"), else in a
// file readable by the user alone (mode 0600) next to the settings
// ("*protected*"); never in the settings file itself. A plain value of an
// older version is still read and moved away at the next write.
#include <QString>

namespace kesp {

class TRegistrySettings;

// The address used when nothing is set ("Standard").
QString DefaultUpdateUrl();

struct TUpdateConnection {
  QString Url;
  QString MyLastUrl;
  bool UseProxy = false;
  QString Proxy;
  QString ProxyPort;
  bool Authentication = false;
  QString ProxyUser;
  QString ProxyPassword;

  void Read(const TRegistrySettings& s);
  void Write(TRegistrySettings& s) const;
};

// Where the protected password of settings s lives.
QString ProxySecretFile(const TRegistrySettings& s);

// Seeding at program start: "mylasturl" from "url" when empty. Errors ignored.
void SeedUpdateAddress(TRegistrySettings& s);

}  // namespace kesp
