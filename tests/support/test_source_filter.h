#pragma once

namespace talv::test {

// One GoogleTest program holds the tests of every source file of its folder. When the variable
// TALV_TEST_SOURCE names one of those files (CTest runs each file on its own that way), only that
// file's tests run, in a process of their own as if the file were a program by itself. Call after
// InitGoogleTest; an explicit --gtest_filter wins. False (with a message) when the named file
// holds no test.
bool selectTestSource();

} // namespace talv::test
