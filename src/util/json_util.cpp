/*
 * Turns JSON text and files into values, picks string lists out of them and writes values back.
 * File reads go through ReadWholeFile into ParseJsonText, and file writes through SerializeJson
 * into WriteWholeFile. Both list readers share AppendTexts, but GetJsonStringList clears its list
 * first while ReadJsonStringListFile adds to what the caller already has.
 */
#include "util/json_util.h"

#include <exception>
#include <memory>

#include "util/file_util.h"

bool ParseJsonText(const std::string& text, Json::Value* value, std::string* error) {
  if (text.empty()) return false;
  Json::Value parsed;
  std::string errors;
  bool ok = false;
  try {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    ok = reader->parse(text.data(), text.data() + text.size(), &parsed, &errors);
  } catch (const std::exception& e) {
    // The reader throws past its depth limit, and on allocation failure.
    ok = false;
    errors = e.what();
  }
  if (error) *error = errors;
  if (!ok || !errors.empty()) return false;
  // Swapping hands over the parsed tree without a deep copy. It comes last, so a failed parse
  // leaves the caller's value as it was.
  value->swap(parsed);
  return true;
}

bool FindJsonMember(const Json::Value& value, const std::string& key, Json::Value* found) {
  if (!value.isObject()) return false;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const Json::Value& member = *it;
    // The name is tested before the descent, so a matching member that holds an array is returned
    // whole and not searched.
    if (it.name() == key && !member.isNull()) {
      *found = member;
      return true;
    }
    if (member.isArray()) {
      for (const Json::Value& element : member) {
        // An element that is not an object fails the first check of this call, so an array
        // directly inside an array is not searched.
        if (FindJsonMember(element, key, found)) return true;
      }
    }
  }
  return false;
}

bool JsonValueText(const Json::Value& value, std::string* text) {
  text->clear();
  if (value.isArray() || value.isObject()) return false;
  try {
    *text = value.asString();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

namespace {

// Appends the text of each scalar element of an array, or of a scalar.
void AppendTexts(const Json::Value& value, std::vector<std::string>* list) {
  std::string text;
  if (!value.isArray()) {
    if (JsonValueText(value, &text)) list->push_back(text);
    return;
  }
  for (const Json::Value& element : value) {
    if (JsonValueText(element, &text)) list->push_back(text);
  }
}

}  // namespace

bool GetJsonStringList(const Json::Value& value, const std::string& key,
                       std::vector<std::string>* list) {
  list->clear();
  Json::Value found;
  if (FindJsonMember(value, key, &found)) AppendTexts(found, list);
  // A null element counts as one empty text, so {"l": [null]} gives true with a list of one.
  return !list->empty();
}

bool ReadJsonFile(const std::string& path, Json::Value* value) {
  std::string text;
  return ReadWholeFile(path, &text) && ParseJsonText(text, value, nullptr);
}

std::string SerializeJson(const Json::Value& value) {
  try {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "\t";
    return Json::writeString(builder, value);
  } catch (const std::exception&) {
    return std::string();
  }
}

bool WriteJsonFile(const std::string& path, const Json::Value& value) {
  // Every value serialises to at least "null"; empty text means failure.
  const std::string text = SerializeJson(value);
  return !text.empty() && WriteWholeFile(path, text);
}

void WriteJsonStringListFile(const std::string& path, const std::vector<std::string>& list) {
  Json::Value array(Json::arrayValue);
  for (const std::string& text : list) array.append(text);
  WriteJsonFile(path, array);
}

bool ReadJsonStringListFile(const std::string& path, std::vector<std::string>* list) {
  std::string text;
  Json::Value root;
  // The tests run before AppendTexts, so a failure leaves the list untouched.
  if (!ReadWholeFile(path, &text) || !ParseJsonText(text, &root, nullptr) || !root.isArray())
    return false;
  AppendTexts(root, list);
  return true;
}
