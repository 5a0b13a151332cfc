// Shared helpers for the shell tests: a log catcher that keeps every line.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "tests/support/LogCatcher.h"

namespace ShellTest {

using TestSupport::LogCatcher;

}  // namespace ShellTest
