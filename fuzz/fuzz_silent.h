#pragma once
// Shared by the fuzz targets: a message interface that swallows every
// message (questions take their default), installed once.
#include <string>

#include "common/userio.h"

namespace kesp::fuzz {

class SilentIO : public UserIO {
 public:
  MsgResult Message(MsgType, const std::string&, MsgButtons, MsgResult defaultAnswer) override {
    return defaultAnswer;
  }
};

inline void InstallSilentIO() {
  static SilentIO io;
  static bool installed = (SetUI(&io), true);
  (void)installed;
}

}  // namespace kesp::fuzz
