#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TempStore.h"

// For fixtures that run on both ledgers: the data file and the test server.
// Without a test server (a test program run by hand, not by ctest) the
// server's runs are skipped.
inline std::string ledgerName(const ::testing::TestParamInfo<Ledger>& info) {
    return info.param == Ledger::File ? "File" : "Server";
}

// The ledger a fixture can make: the file stands in for a server that does
// not run (its test is skipped then).
inline Ledger usableLedger(Ledger wanted) {
    return wanted == Ledger::Server && TempStore::testServerState().isEmpty() ? Ledger::File
                                                                              : wanted;
}

#define SKIP_WITHOUT_SERVER(ledger)                                               \
    do {                                                                          \
        if ((ledger) == Ledger::Server && TempStore::testServerState().isEmpty()) \
            GTEST_SKIP() << "no test server (LANTONG_TEST_SERVER is not set)";    \
    } while (0)

#define INSTANTIATE_ON_BOTH_LEDGERS(Fixture)                                                    \
    INSTANTIATE_TEST_SUITE_P(Ledgers, Fixture, ::testing::Values(Ledger::File, Ledger::Server), \
                             ledgerName)
