/*
 * Wraps libcups for the printing layer: connecting to the scheduler, building IPP URIs and
 * requests, sending them, and reading attributes out of answers with fallbacks. Requests from
 * NewRequest go to DoRequest, which hands them to libcups and returns the answer in an IppPtr; the
 * readers and Groups then take values or per-object groups from that answer.
 */
#include "device/cups_ipp.h"

namespace kesp::cupsx {

HttpPtr Connect(int timeoutMs) {
  // Blocking connect to the configured server and port; AF_UNSPEC allows IPv4 or IPv6, and a
  // failed connect leaves the HttpPtr empty.
  return HttpPtr(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              timeoutMs, nullptr));
}

std::string PrinterUri(const std::string& queue) {
  char uri[HTTP_MAX_URI];
  // HTTP_URI_CODING_ALL encodes the resource, so queue names with spaces or reserved characters
  // come out escaped.
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", queue.c_str());
  return uri;
}

std::string JobUri(int jobId) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/jobs/%d", jobId);
  return uri;
}

IppPtr DoRequest(http_t* http, ipp_t* request, const char* resource) {
  return IppPtr(cupsDoRequest(http, request, resource));
}

ipp_t* NewRequest(ipp_op_t op, const std::string& printerUri) {
  ipp_t* req = ippNewRequest(op);
  if (!printerUri.empty())
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri.c_str());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return req;
}

void AddRequestedAttributes(ipp_t* request, const std::vector<const char*>& names) {
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(names.size()), nullptr, names.data());
}

std::string String(ipp_t* ipp, const char* name, const std::string& def) {
  ipp_attribute_t* a = ipp ? ippFindAttribute(ipp, name, IPP_TAG_ZERO) : nullptr;
  if (!a) return def;
  const char* s = ippGetString(a, 0, nullptr);
  return s ? s : def;
}

std::vector<std::string> Strings(ipp_t* ipp, const char* name) {
  std::vector<std::string> out;
  ipp_attribute_t* a = ipp ? ippFindAttribute(ipp, name, IPP_TAG_ZERO) : nullptr;
  if (!a) return out;
  for (int i = 0, n = ippGetCount(a); i < n; ++i)
    if (const char* s = ippGetString(a, i, nullptr)) out.emplace_back(s);
  return out;
}

int Integer(ipp_t* ipp, const char* name, int def) {
  ipp_attribute_t* a = ipp ? ippFindAttribute(ipp, name, IPP_TAG_ZERO) : nullptr;
  if (!a) return def;
  // Integers and enums come back as stored and booleans as 0 or 1; any other value tag, such as
  // text, gives def.
  switch (ippGetValueTag(a)) {
    case IPP_TAG_INTEGER:
    case IPP_TAG_ENUM:
      return ippGetInteger(a, 0);
    case IPP_TAG_BOOLEAN:
      return ippGetBoolean(a, 0);
    default:
      return def;
  }
}

bool Boolean(ipp_t* ipp, const char* name, bool def) {
  // Only a boolean-tagged attribute matches, so a same-named attribute of another type gives def.
  ipp_attribute_t* a = ipp ? ippFindAttribute(ipp, name, IPP_TAG_BOOLEAN) : nullptr;
  return a ? ippGetBoolean(a, 0) != 0 : def;
}

std::string LastError() {
  const char* s = cupsLastErrorString();
  // Falls back to the status code's text when libcups has no message or an empty one.
  return s && *s ? s : ippErrorString(cupsLastError());
}

}  // namespace kesp::cupsx

namespace kesp::cupsx {

std::vector<IppPtr> Groups(ipp_t* resp, ipp_tag_t group) {
  std::vector<IppPtr> out;
  if (!resp) return out;
  ipp_t* cur = nullptr;
  // Each run of consecutive named attributes of the requested group becomes one ipp_t; another
  // group or an unnamed separator closes the run, so two jobs separated in a Get-Jobs answer yield
  // two entries.
  for (ipp_attribute_t* a = ippFirstAttribute(resp); a; a = ippNextAttribute(resp)) {
    if (ippGetGroupTag(a) != group || !ippGetName(a)) {
      cur = nullptr;
      continue;
    }
    if (!cur) {
      out.emplace_back(ippNew());
      cur = out.back().get();
    }
    ippCopyAttribute(cur, a, 0);
  }
  return out;
}

}  // namespace kesp::cupsx
