#pragma once
// FNV-1a over bytes, 64 bits: a fingerprint that tells a change of contents
// or of settings, not a secret. One function, fed piece by piece: the hash of
// a whole is the hash of its pieces each started from the one before.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr std::uint64_t kFnvStart = 0xCBF29CE484222325ull;

constexpr std::uint64_t Fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t hash = kFnvStart) {
  for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3ull;
  return hash;
}

constexpr std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash = kFnvStart) {
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return hash;
}
