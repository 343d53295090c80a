// Made by make_password_vectors.py (hashlib, base64); do not edit.
#pragma once

#include <cstdint>

struct PlainVector {
  const char* password;
  const char* first;
  const char* second;
};
inline constexpr PlainVector kPlainVectors[] = {
    {"Geheim-42", "1edc20d86ab58fc042c09cb334c9014a", "5a797747b27eccf376ca1809b1a3519a"},
    {"", "31ae2150420de11260b8874a6b3b66cb", "d4754376fb5f6835e0000707219d51f4"},
    {"pass word with blanks", "a1dab71421f433be7c05f4d46dfc1bde", "cb13c45a54c8de8224eca0424ee0ebfc"},
    {"\xe4" "\xf6" "\xfc" " latin-1", "9d558d29656647fb2624de35e007c598", "51b098ac8b46b392c32666e62ff697e4"},
};

struct SaltedVector {
  const char* password;
  uint8_t salt[4];
  const char* stored;
};
inline constexpr SaltedVector kSaltedVectors[] = {
    {"Geheim-42", {0x01, 0x02, 0x03, 0x04}, "=AQIDBJ1YSQWSQkE1liscknYAO+c="},
    {"Geheim-42", {0xff, 0x00, 0x80, 0x7f}, "=/wCAf6Z0cey+RMIl+xjIXlKI5i8="},
    {"", {0x01, 0x02, 0x03, 0x04}, "=AQIDBAjWwFohUSp5od/rnSqPJi8="},
    {"", {0xff, 0x00, 0x80, 0x7f}, "=/wCAf9uItaWMnUOCr58ciMzRKb8="},
    {"pass word with blanks", {0x01, 0x02, 0x03, 0x04}, "=AQIDBJ2nrA/DlAZSALhpHHlFX1I="},
    {"pass word with blanks", {0xff, 0x00, 0x80, 0x7f}, "=/wCAf1QQ1IO8wn0DjGhVnGGJbeA="},
    {"\xe4" "\xf6" "\xfc" " latin-1", {0x01, 0x02, 0x03, 0x04}, "=AQIDBMODe0yUdfDVCVSYZyfIyv4="},
    {"\xe4" "\xf6" "\xfc" " latin-1", {0xff, 0x00, 0x80, 0x7f}, "=/wCAf26jCkIICPFa2QrDXRwiAOs="},
};

struct OutsideVector {
  const char* password;
  uint8_t stored[8];
};
inline constexpr OutsideVector kOutsideVectors[] = {
    {"abc", {0x73, 0x72, 0x71, 0x94, 0x94, 0x94, 0x94, 0x94}},
    {"Ab1 z", {0x73, 0x72, 0x83, 0x94, 0x5a, 0x94, 0x94, 0x94}},
    {"longer-than-eight", {0x68, 0x65, 0x66, 0x6d, 0x6f, 0x62, 0x87, 0x60}},
    {"\x01" "\xff" "", {0xb3, 0xb5, 0x94, 0x94, 0x94, 0x94, 0x94, 0x94}},
};
