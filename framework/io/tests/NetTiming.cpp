// Timing figures: 100 MB through NStream over loopback (goal: 50 MB/s or more under Wine) and
// 10,000 URL parses. Not a test; run it by hand.
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "framework/io/Socket.h"
#include "framework/io/Url.h"

// Measures two things in turn. A reader thread accepts one connection and drains it while this
// thread writes, since a blocking writer would stall once the socket buffers were full. The URL
// loop then runs on this thread alone.
int main() {
  using Clock = std::chrono::steady_clock;
  const int64_t total = 100ll * 1024 * 1024;
  const int64_t block = 64 * 1024;
  NServer server(0, 6);
  if (!server.listen(1)) {
    printf("cannot listen on loopback\n");
    return 1;
  }
  // The server listens before its port is read, and the client connects to whatever port it got.
  uint16_t port = server.getLocalPort();
  int64_t received = 0;
  std::thread reader([&] {
    NStream* connection = server.accept();
    if (!connection) return;
    std::vector<char> buffer(static_cast<size_t>(block));
    for (;;) {
      int64_t got = connection->read(buffer.data(), block);
      if (got <= 0) break;
      // Only the reader touches this count until the join, so it needs no atomic.
      received += got;
    }
    connection->release();
  });
  auto* client = new NStream;
  if (!client->connect("127.0.0.1", port, 6)) {
    printf("cannot connect\n");
    // The reader may still be waiting in accept, so the server is closed before the join.
    server.close();
    reader.join();
    return 1;
  }
  std::vector<char> data(size_t(block), 'x');
  auto start = Clock::now();
  for (int64_t sent = 0; sent < total; sent += block) client->write(data.data(), block);
  // The close ends the reader's loop, so it must precede the join. The clock stops after the join
  // and therefore covers the receiving too.
  client->close();
  reader.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  printf("NStream loopback: %.1f MB in %.3f s = %.1f MB/s (goal 50)\n",
         double(received) / (1024 * 1024), seconds, double(received) / (1024 * 1024) / seconds);
  client->release();

  start = Clock::now();
  int64_t ports = 0;
  for (int i = 0; i < 10000; ++i) {
    FUrl url("http://user:pw@example.org:8080/some/folder/file%20name.txt?x=1");
    ports += url.getPort();
  }
  seconds = std::chrono::duration<double>(Clock::now() - start).count();
  printf("10,000 URL parses: %.3f ms (%.2f us each; port sum %lld)\n", seconds * 1000,
         seconds * 1e6 / 10000, static_cast<long long>(ports));
  return 0;
}
