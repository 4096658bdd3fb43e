#include "core/server_settings.h"

#include <exception>

#include <json/json.h>

#include "util/json_util.h"
#include "util/paths.h"

namespace {

// The member `key`, or null when the root is no object or lacks it.
const Json::Value& Member(const Json::Value& root, const char* key) {
  static const Json::Value null;
  return root.isObject() ? root[key] : null;
}

// Converts the member `key` as the JSON library converts values; the
// library throws when a value does not convert, which leaves the field as it
// was, and so does null.
template <typename T>
void Take(const Json::Value& root, const char* key, T* field, T (Json::Value::*convert)() const) {
  const Json::Value& value = Member(root, key);
  if (value.isNull()) return;
  try {
    *field = (value.*convert)();
  } catch (const std::exception&) {
  }
}

void TakeText(const Json::Value& root, const char* key, std::string* field) {
  Take(root, key, field, &Json::Value::asString);
}
void TakeFlag(const Json::Value& root, const char* key, bool* field) {
  Take(root, key, field, &Json::Value::asBool);
}
void TakeInt(const Json::Value& root, const char* key, int32_t* field) {
  Take<Json::Int>(root, key, field, &Json::Value::asInt);
}

void TakeList(const Json::Value& root, const char* key, std::vector<std::string>* field) {
  const Json::Value& value = Member(root, key);
  if (value.isNull()) return;
  std::vector<std::string> list;
  try {
    if (!value.isArray()) {
      list.push_back(value.asString());
    } else {
      for (const Json::Value& element : value) {
        try {
          list.push_back(element.asString());
        } catch (const std::exception&) {
          // An element that does not convert is left out.
        }
      }
    }
  } catch (const std::exception&) {
    return;
  }
  field->swap(list);
}

}  // namespace

bool LoadSettingJson(const std::string& saveFolder, ServerSettings* settings) {
  Json::Value root;
  if (!ReadJsonFile(JoinPath(saveFolder, kSettingJsonFileName), &root)) return false;
  TakeText(root, "GateKey", &settings->GateKey);
  TakeList(root, "GateURLs", &settings->GateURLs);
  TakeFlag(root, "QaGate", &settings->QaGate);
  TakeList(root, "DlcURLs", &settings->DlcURLs);
  TakeText(root, "ActivityURL", &settings->ActivityURL);
  TakeInt(root, "RefreshInterval", &settings->RefreshInterval);
  TakeInt(root, "UpdateInterval", &settings->UpdateInterval);
  TakeText(root, "TrackURL", &settings->TrackURL);
  TakeFlag(root, "DisableAutoEnterGame", &settings->DisableAutoEnterGame);
  return true;
}

int IntervalMinutesOr(int32_t setting, int defaultMinutes) {
  return setting >= 1 && setting <= 99 ? setting : defaultMinutes;
}
