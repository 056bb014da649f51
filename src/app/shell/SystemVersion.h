#pragma once
// The application's name and version as every part of it shows them.

constexpr const char* SYSTEM_PRODUCT_NAME = "ZRM";
constexpr const char* SYSTEM_VERSION_TEXT = "V1.03 - Rev. 62957";
constexpr const char* SYSTEM_ORGANISATION_NAME = "Tollan & Brisk";
