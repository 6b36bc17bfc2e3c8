#pragma once

#include "platform/deletion/filedelete.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

// A table of cases run with each deletion method: parameters are (case,
// method), where a case has a `name`.
inline auto bothMethods()
{
    return ::testing::Values(FileDeleter::DeleteForGood, FileDeleter::MoveToTrash);
}

// The test name of a (case, method) parameter: "<case>_plain" or
// "<case>_trash".
struct CaseAndMethodName
{
    template <typename Case>
    std::string
    operator()(const ::testing::TestParamInfo<std::tuple<Case, FileDeleter::Method>> &info) const
    {
        const auto &[c, method] = info.param;
        return std::string(c.name) + (method == FileDeleter::MoveToTrash ? "_trash" : "_plain");
    }
};
