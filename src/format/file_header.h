// What every file of the program shares: its text is one JSON value, read
// here, the one place that catches the JSON reader's exceptions; and its
// head, a JSON object whose "format" names the kind of file and whose
// "version" says which version of it the file holds.
#ifndef SHOTWRIGHT_FILE_HEADER_H_
#define SHOTWRIGHT_FILE_HEADER_H_

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

// True when |doc| is an object of |format| at a version from 1 to
// |version|. Otherwise false, with |error| saying what is wrong, without
// the file's name; |what| names the kind of file for a person ("camera
// sequence").
bool checkFileHeader(const nlohmann::json& doc, const char* format, int version,
                     const char* what, std::string* error);

// Reads |text| into |doc|, passing each value to |callback| when given (see
// nlohmann::json::parser_callback_t). Returns false with |error| set when
// |text| is not one JSON value.
bool parseJsonText(const std::string& text, nlohmann::json* doc,
                   std::string* error,
                   const nlohmann::json::parser_callback_t& callback = nullptr);

// The same for the text of a file of at most |maxBytes|, a whole number of
// MiB: a longer one is refused as "larger than 8 MiB", unread.
bool parseJsonFile(const std::string& text, std::size_t maxBytes,
                   nlohmann::json* doc, std::string* error,
                   const nlohmann::json::parser_callback_t& callback = nullptr);

#endif  // SHOTWRIGHT_FILE_HEADER_H_
