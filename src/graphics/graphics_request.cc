#include "graphics_request.h"

#include <string>

namespace {

// Host names compare without case; the port is digits as the server's.
bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

// "127.0.0.1:PORT" or "localhost:PORT".
bool ownHost(std::string_view host, std::uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  return sameText(host, "127.0.0.1" + suffix) ||
         sameText(host, "localhost" + suffix);
}

// No Origin, "null" (a page from a file, OBS's own), or a page of this
// server.
bool ownOrigin(const std::optional<std::string_view>& origin,
               std::uint16_t port) {
  if (!origin || *origin == "null")
    return true;
  const std::string_view scheme = "http://";
  if (origin->substr(0, scheme.size()) != scheme)
    return false;
  return ownHost(origin->substr(scheme.size()), port);
}

}  // namespace

int statusOf(RequestAnswer answer) {
  switch (answer) {
    case RequestAnswer::kPage:
      return 200;
    case RequestAnswer::kFeed:
      return 101;
    case RequestAnswer::kUpgradeOnly:
      return 426;
    case RequestAnswer::kNotFound:
      return 404;
    case RequestAnswer::kWrongHost:
      return 421;
    case RequestAnswer::kWrongOrigin:
      return 403;
    case RequestAnswer::kWrongMethod:
      return 405;
  }
  return 500;
}

RequestVerdict judgeRequest(const GraphicsRequest& request,
                            std::uint16_t port) {
  if (!ownHost(request.host, port))
    return {RequestAnswer::kWrongHost};
  const std::string_view path = request.path.substr(0, request.path.find('?'));
  if (path == "/feed") {
    if (!request.webSocket)
      return {RequestAnswer::kUpgradeOnly};
    if (!ownOrigin(request.origin, port))
      return {RequestAnswer::kWrongOrigin};
    return {RequestAnswer::kFeed};
  }
  RequestVerdict page{RequestAnswer::kPage};
  if (path == "/overlay")
    page.page = PageFile::kHtml;
  else if (path == "/overlay.css")
    page.page = PageFile::kCss;
  else if (path == "/overlay.js")
    page.page = PageFile::kJs;
  else
    return {RequestAnswer::kNotFound};
  if (request.webSocket)
    return {RequestAnswer::kNotFound};
  if (request.method != "GET")
    return {RequestAnswer::kWrongMethod};
  return page;
}

std::string_view pageFileName(PageFile page) {
  switch (page) {
    case PageFile::kHtml:
      return "overlay.html";
    case PageFile::kCss:
      return "overlay.css";
    case PageFile::kJs:
      return "overlay.js";
  }
  return "";
}

std::string_view pageContentType(PageFile page) {
  switch (page) {
    case PageFile::kHtml:
      return "text/html; charset=utf-8";
    case PageFile::kCss:
      return "text/css; charset=utf-8";
    case PageFile::kJs:
      return "text/javascript; charset=utf-8";
  }
  return "";
}
