#pragma once
// Small RAII helpers around libcups for the printing layer.
#include <cups/cups.h>

#include <memory>
#include <string>
#include <vector>

namespace kesp::cupsx {

struct IppDeleter {
  void operator()(ipp_t* p) const { ippDelete(p); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

struct HttpDeleter {
  void operator()(http_t* p) const { httpClose(p); }
};
using HttpPtr = std::unique_ptr<http_t, HttpDeleter>;

// A connection of its own to the scheduler (never shared between threads).
HttpPtr Connect(int timeoutMs = 30000);

// "ipp://localhost/printers/NAME" and "ipp://localhost/jobs/ID".
std::string PrinterUri(const std::string& queue);
std::string JobUri(int jobId);

// Sends request (taken over) on http; nullptr when the scheduler does not answer.
IppPtr DoRequest(http_t* http, ipp_t* request, const char* resource = "/");

// A request with charset, language and requesting-user-name set.
ipp_t* NewRequest(ipp_op_t op, const std::string& printerUri = {});
void AddRequestedAttributes(ipp_t* request, const std::vector<const char*>& names);

// Attribute readers; the default when the attribute is missing.
std::string String(ipp_t* ipp, const char* name, const std::string& def = {});
std::vector<std::string> Strings(ipp_t* ipp, const char* name);
int Integer(ipp_t* ipp, const char* name, int def = 0);
bool Boolean(ipp_t* ipp, const char* name, bool def = false);

// The last error of libcups in this thread, as text.
std::string LastError();

}  // namespace kesp::cupsx

namespace kesp::cupsx {
// The attribute groups of tag group in resp (e.g. one per job of a Get-Jobs
// answer), each copied into its own ipp_t.
std::vector<IppPtr> Groups(ipp_t* resp, ipp_tag_t group);
}  // namespace kesp::cupsx
