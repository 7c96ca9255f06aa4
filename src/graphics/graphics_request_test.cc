#include "graphics_request.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint16_t kPort = 29990;

TEST(GraphicsRequestTest, OnlyThisServersPagesFromThisMachine) {
  const struct {
    const char* name;
    const char* method;
    const char* host;
    const char* path;
    bool webSocket;
    const char* origin;  // null: none
    RequestAnswer answer;
    PageFile page;  // kPage: which
  } cases[] = {
      {"the page", "GET", "127.0.0.1:29990", "/overlay", false, nullptr,
       RequestAnswer::kPage, PageFile::kHtml},
      {"by localhost", "GET", "localhost:29990", "/overlay", false, nullptr,
       RequestAnswer::kPage, PageFile::kHtml},
      {"localhost in capitals", "GET", "LocalHost:29990", "/overlay", false,
       nullptr, RequestAnswer::kPage, PageFile::kHtml},
      {"its style", "GET", "127.0.0.1:29990", "/overlay.css", false, nullptr,
       RequestAnswer::kPage, PageFile::kCss},
      {"its script", "GET", "127.0.0.1:29990", "/overlay.js", false, nullptr,
       RequestAnswer::kPage, PageFile::kJs},
      {"a page option", "GET", "127.0.0.1:29990", "/overlay?interval", false,
       nullptr, RequestAnswer::kPage, PageFile::kHtml},
      {"the feed", "GET", "127.0.0.1:29990", "/feed", true, nullptr,
       RequestAnswer::kFeed, PageFile::kHtml},
      {"the feed from a file's page", "GET", "127.0.0.1:29990", "/feed", true,
       "null", RequestAnswer::kFeed, PageFile::kHtml},
      {"the feed from our page", "GET", "localhost:29990", "/feed", true,
       "http://localhost:29990", RequestAnswer::kFeed, PageFile::kHtml},
      {"the feed from our page by address", "GET", "localhost:29990", "/feed",
       true, "http://127.0.0.1:29990", RequestAnswer::kFeed, PageFile::kHtml},
      {"another site's page", "GET", "127.0.0.1:29990", "/feed", true,
       "http://evil.example", RequestAnswer::kWrongOrigin, PageFile::kHtml},
      {"another port's page", "GET", "127.0.0.1:29990", "/feed", true,
       "http://127.0.0.1:8080", RequestAnswer::kWrongOrigin, PageFile::kHtml},
      {"our page by https", "GET", "127.0.0.1:29990", "/feed", true,
       "https://127.0.0.1:29990", RequestAnswer::kWrongOrigin, PageFile::kHtml},
      {"a name that resolves here", "GET", "evil.example:29990", "/overlay",
       false, nullptr, RequestAnswer::kWrongHost, PageFile::kHtml},
      {"rebinding to the feed", "GET", "evil.example:29990", "/feed", true,
       "http://evil.example:29990", RequestAnswer::kWrongHost, PageFile::kHtml},
      {"no Host", "GET", "", "/overlay", false, nullptr,
       RequestAnswer::kWrongHost, PageFile::kHtml},
      {"no port", "GET", "127.0.0.1", "/overlay", false, nullptr,
       RequestAnswer::kWrongHost, PageFile::kHtml},
      {"another port", "GET", "127.0.0.1:2999", "/overlay", false, nullptr,
       RequestAnswer::kWrongHost, PageFile::kHtml},
      {"a longer host", "GET", "127.0.0.1:299900", "/overlay", false, nullptr,
       RequestAnswer::kWrongHost, PageFile::kHtml},
      {"up the tree", "GET", "127.0.0.1:29990", "/../settings.json", false,
       nullptr, RequestAnswer::kNotFound, PageFile::kHtml},
      {"a page up the tree", "GET", "127.0.0.1:29990", "/graphics/../overlay",
       false, nullptr, RequestAnswer::kNotFound, PageFile::kHtml},
      {"encoded dots", "GET", "127.0.0.1:29990", "/%2e%2e/settings.json", false,
       nullptr, RequestAnswer::kNotFound, PageFile::kHtml},
      {"the folder", "GET", "127.0.0.1:29990", "/graphics/overlay.css", false,
       nullptr, RequestAnswer::kNotFound, PageFile::kHtml},
      {"the root", "GET", "127.0.0.1:29990", "/", false, nullptr,
       RequestAnswer::kNotFound, PageFile::kHtml},
      {"a full URL", "GET", "127.0.0.1:29990", "http://127.0.0.1:29990/overlay",
       false, nullptr, RequestAnswer::kNotFound, PageFile::kHtml},
      {"a WebSocket on the page", "GET", "127.0.0.1:29990", "/overlay", true,
       nullptr, RequestAnswer::kNotFound, PageFile::kHtml},
      {"the feed without a WebSocket", "GET", "127.0.0.1:29990", "/feed", false,
       nullptr, RequestAnswer::kUpgradeOnly, PageFile::kHtml},
      {"a POST", "POST", "127.0.0.1:29990", "/overlay", false, nullptr,
       RequestAnswer::kWrongMethod, PageFile::kHtml},
  };
  for (const auto& c : cases) {
    GraphicsRequest request;
    request.method = c.method;
    request.host = c.host;
    request.path = c.path;
    request.webSocket = c.webSocket;
    if (c.origin != nullptr)
      request.origin = c.origin;
    const RequestVerdict verdict = judgeRequest(request, kPort);
    EXPECT_EQ(c.answer, verdict.answer) << c.name;
    if (c.answer == RequestAnswer::kPage) {
      EXPECT_EQ(c.page, verdict.page) << c.name;
    }
  }
}

TEST(GraphicsRequestTest, StatusOfEachAnswer) {
  const struct {
    RequestAnswer answer;
    int status;
  } cases[] = {
      {RequestAnswer::kPage, 200},        {RequestAnswer::kFeed, 101},
      {RequestAnswer::kUpgradeOnly, 426}, {RequestAnswer::kNotFound, 404},
      {RequestAnswer::kWrongHost, 421},   {RequestAnswer::kWrongOrigin, 403},
      {RequestAnswer::kWrongMethod, 405}};
  for (const auto& c : cases)
    EXPECT_EQ(c.status, statusOf(c.answer));
}

}  // namespace
