// The JSON helpers every configuration and list file goes through (jsoncpp).
//
//   Json::Value root; std::string error;
//   if (ParseJsonText(text, &root, &error)) { ... }
//   std::vector<std::string> urls;
//   GetJsonStringList(root, "DlcAddr", &urls);
//   WriteJsonFile("./save/EnvConfig.json", root);   // tab-indented
//
// Nothing here throws: jsoncpp's exceptions are caught inside. No state.
#pragma once

#include <string>
#include <vector>

#include <json/json.h>

// Parses with the reader's default settings (comments and trailing commas
// accepted, a repeated member counts with its last value). The empty text
// gives false at once, touching neither output. Otherwise `error` (when
// given) receives the reader's error text, and the result is true only when
// parsing succeeded with an empty error text; `value` is replaced only then.
bool ParseJsonText(const std::string& text, Json::Value* value, std::string* error);

// Searches an object's members in sorted name order: a non-null member named
// `key` is found; a member holding an array is searched element by element
// (objects only) with the same rule. Members that are objects are not
// entered. True with a copy of the value in `found`.
bool FindJsonMember(const Json::Value& value, const std::string& key, Json::Value* found);

// The text of a scalar value: a string unchanged, an integer in decimal, a
// real with 17 significant digits, a boolean as "true"/"false", null as "".
// False for arrays and objects (the text is then empty).
bool JsonValueText(const Json::Value& value, std::string* text);

// Empties `list`, finds `key` with FindJsonMember and fills the list with
// the text of each element (an array) or of the value itself. Elements that
// are arrays or objects are skipped. True when the list is not empty.
bool GetJsonStringList(const Json::Value& value, const std::string& key,
                       std::vector<std::string>* list);

// Reads the whole file and parses it with ParseJsonText. False, `value`
// untouched, when the file cannot be read or parsed.
bool ReadJsonFile(const std::string& path, Json::Value* value);

// The value serialised by the stream writer with "\t" indentation and the
// other settings at their defaults (members sorted, no final line break).
std::string SerializeJson(const Json::Value& value);

// SerializeJson, then WriteWholeFile; its result.
bool WriteJsonFile(const std::string& path, const Json::Value& value);

// Writes the texts as a JSON array of strings; reports nothing.
void WriteJsonStringListFile(const std::string& path, const std::vector<std::string>& list);

// Appends the text of each element of the file's root array. False when the
// file cannot be read or parsed or its root is not an array.
bool ReadJsonStringListFile(const std::string& path, std::vector<std::string>* list);
