// The engine's version: the one constant that the error log's start lines,
// the "global::version" of templates and the service's start line name.
#pragma once

inline constexpr char kEngineVersion[] = "3.2.12";
