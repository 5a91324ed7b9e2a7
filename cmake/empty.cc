// Placeholder translation unit for a library that has no sources yet.
namespace {
[[maybe_unused]] int empty_unit_marker = 0;
}
