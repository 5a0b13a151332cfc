// Shared helpers for the shell tests: a log catcher that keeps every line.
#pragma once

#include "tests/support/LogCatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace ShellTest {

using TestSupport::LogCatcher;

}  // namespace ShellTest
