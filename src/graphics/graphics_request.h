// What the graphics server does with a request, decided from its Host, its
// path and its Origin alone: only pages of this machine's own server may
// reach it (a page of another site, with a name that resolves here, sends
// its own Host or Origin), and no path of a request ever names a file.
// Pure, and C++17 as the server is.
#ifndef SHOTWRIGHT_GRAPHICS_REQUEST_H_
#define SHOTWRIGHT_GRAPHICS_REQUEST_H_

#include <cstdint>
#include <optional>
#include <string_view>

// The three files of the page.
enum class PageFile { kHtml, kCss, kJs };

enum class RequestAnswer {
  kPage,         // 200 with |page|
  kFeed,         // the feed's WebSocket
  kUpgradeOnly,  // 426: the feed's path, asked for without a WebSocket
  kNotFound,     // 404: any other path
  kWrongHost,    // 421: a Host that is not this server's
  kWrongOrigin,  // 403: a WebSocket from another site's page
  kWrongMethod,  // 405: not a GET
};

struct RequestVerdict {
  RequestAnswer answer;
  PageFile page = PageFile::kHtml;  // kPage: which file
};

struct GraphicsRequest {
  std::string_view method;  // "GET"
  std::string_view host;    // the Host header; empty when there is none
  std::string_view path;    // as the request line has it, query and all
  bool webSocket = false;   // asks to become a WebSocket
  // The Origin header, when there is one.
  std::optional<std::string_view> origin;
};

// The HTTP status of |answer| (200 for kPage, 101 for kFeed).
int statusOf(RequestAnswer answer);

// The verdict on |request| to the server on 127.0.0.1:|port|: its Host must
// be 127.0.0.1:PORT or localhost:PORT; its path, without a query, one of
// /overlay, /overlay.css, /overlay.js or /feed; a WebSocket only on /feed,
// with no Origin, "null" or the server's own.
RequestVerdict judgeRequest(const GraphicsRequest& request, std::uint16_t port);

// The name of |page|'s file ("overlay.html") and its Content-Type.
std::string_view pageFileName(PageFile page);
std::string_view pageContentType(PageFile page);

#endif  // SHOTWRIGHT_GRAPHICS_REQUEST_H_
