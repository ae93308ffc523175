#pragma once

#include "support/recording_http_server.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace tarvolin::net::prova {

using test::PortaChiusa;

// The routes the client tests use: redirects, cookies, echoes, bodies of any size, stalls.
void RegistraSito(test::RecordingHttpServer& server);

// The body of "/dati": 1000 bytes that differ from position to position.
QByteArray DatiProva();

// A test with the site running on 127.0.0.1 for its duration.
class SitoTest : public ::testing::Test {
protected:
    SitoTest() {
        RegistraSito(server_);
        server_.start();
    }
    test::RecordingHttpServer server_;
};

} // namespace tarvolin::net::prova
