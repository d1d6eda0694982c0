// Writes to a settings file as fast as it can until it is killed: a program that dies in
// the middle of saving its settings. Prints "ready" once every value has been written.
// Every value tells which key and round it belongs to, so a reader can check it.

#include <cstdio>
#include <string>

#include "settings/settings_store.h"
#include "tests/app/settings_burst.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    orvane::SettingsStore store;
    if (!store.OpenFile(argv[1]))
        return 1;
    for (uint32_t round = 0;; ++round) {
        for (int key = 0; key < orvane::test::kBurstKeys; ++key) {
            using namespace orvane::test;
            store.WriteDword(BurstName(key, "dword"), BurstDword(key, round));
            store.WriteBinary(BurstName(key, "binary"), BurstBinary(key, round));
            store.WriteString(BurstName(key, "text"), BurstText(key, round));
        }
        if (round == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
