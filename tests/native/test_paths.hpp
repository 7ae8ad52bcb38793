#pragma once
// The source and build folders of the test build. They live in one generated
// file rather than in every test's compiler flags, so that a clone at another
// path still gets the compiler cache's objects for all the other test files.
namespace orv::test {
const char* source_dir();
const char* binary_dir();
}  // namespace orv::test
