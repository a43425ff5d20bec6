/*
 * Redirects the library's default message handle into a per-test log for the length of each test,
 * and turns text into camera files and parsed records.
 */
#include "config_test_support.h"

#include <fstream>

void ConfigFileTest::SetUp() {
    VirtualBoardTest::SetUp();
    QorMsgHandle *h = qor_msg_default_handle();
    // Copied before the three setters change the handle, so TearDown() can put it back whole.
    saved_ = *h;
    qor_msg_set_function(h, collect);
    qor_msg_set_target(h, this);
    qor_msg_set_level(h, 0xFFFu);
}

void ConfigFileTest::TearDown() {
    *qor_msg_default_handle() = saved_;
    VirtualBoardTest::TearDown();
}

int ConfigFileTest::collect(void *target, int level, const char *text) {
    static_cast<ConfigFileTest *>(target)->log_.emplace_back(level, text);
    return 0;
}

std::string ConfigFileTest::write(const std::string &text, const std::string &name) {
    std::string file = path(name);
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is used.
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

int ConfigFileTest::parse(const std::string &text) {
    return dax_readcfg(write(text).c_str(), &dd, &ei);
}

std::string ConfigFileTest::messages(unsigned mask) const {
    std::string out;
    for (const auto &[level, text] : log_)
        if (static_cast<unsigned>(level) & mask) out += text;
    return out;
}

Dependent parsed_defaults() {
    Dependent d{};
    dax_dep_set_default(&d);
    // Parsing leaves these three unset, which dax_dep_set_default() alone does not do.
    d.startdma = d.enddma = d.flushdma = DAX_UNSET;
    return d;
}
