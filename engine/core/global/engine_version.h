// The engine's version, as the error log's start lines name it.
#pragma once

inline constexpr char kEngineVersion[] = "3.2.12";
