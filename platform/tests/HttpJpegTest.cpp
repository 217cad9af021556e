#include "platform/EPlatform.h"
#include "platform/Http.h"
#include "platform/Jpeg.h"
#include "platform/tests/TestFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using testing::HasSubstr;
using testing_support::ReadBytes;
using testing_support::TTestFolder;
using testing_support::WriteBytes;

// Answers each connection with one fixed response, for as many requests as asked.
class TOneShotServer {
 public:
  TOneShotServer(std::string response, int requests) : FResponse(std::move(response)) {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
    ::listen(FSocket, 4);
    FThread = std::thread([this, requests] {
      for (int index = 0; index < requests; ++index) {
        const int client = ::accept(FSocket, nullptr, nullptr);
        if (client < 0) return;
        char buffer[4096];
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t got = ::read(client, buffer, sizeof buffer);
          if (got <= 0) break;
          request.append(buffer, static_cast<std::size_t>(got));
        }
        Requests.push_back(request);
        (void)::write(client, FResponse.data(), FResponse.size());
        ::close(client);
      }
    });
  }
  ~TOneShotServer() {
    ::shutdown(FSocket, SHUT_RDWR);
    FThread.join();
    ::close(FSocket);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
  }
  std::vector<std::string> Requests;

 private:
  std::string FResponse;
  int FSocket = -1;
  int FPort = 0;
  std::thread FThread;
};

std::string Response(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) +
         " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

TEST(Http, GetAnswersStatusAndBodyAndNamesTransportFailures) {
  {
    TOneShotServer server(Response(200, "4.1"), 1);
    const THttpResponse response = HttpGet(server.Url("/versioncheck.php?product=Brannoch"));
    EXPECT_EQ(response.Status, 200);
    EXPECT_EQ(response.Body, "4.1");
    ASSERT_EQ(server.Requests.size(), 1u);
    EXPECT_THAT(server.Requests[0], HasSubstr("GET /versioncheck.php?product=Brannoch HTTP/1.1"));
  }
  {
    TOneShotServer server(Response(500, "<html>oops</html>"), 1);
    EXPECT_EQ(HttpGet(server.Url("/")).Status, 500);
  }
  // Port 9 (discard) is closed on the test machine: the connection is refused.
  EXPECT_THAT([] { (void)HttpGet("http://127.0.0.1:9/x", 2); },
              testing::ThrowsMessage<EPlatform>(HasSubstr("HTTP GET http://127.0.0.1:9/x: ")));
  EXPECT_THAT([] { (void)HttpGet("file:///etc/passwd", 2); }, testing::Throws<EPlatform>());
}

TEST(Http, DownloadsReplaceTheFileOnlyWhenTheWholeBodyArrived) {
  TTestFolder folder;
  const std::string target = folder.File("data.csv");
  WriteBytes(target, "old");
  {
    TOneShotServer server(Response(404, "missing"), 1);
    EXPECT_THROW(HttpGetToFile(server.Url("/data.csv"), target), EPlatform);
    EXPECT_EQ(ReadBytes(target), "old");
  }
  {
    TOneShotServer server(Response(200, std::string(100'000, 'x')), 1);
    EXPECT_THROW(HttpGetToFile(server.Url("/data.csv"), target,
                               [](std::int64_t received, std::int64_t) { return received == 0; }),
                 EPlatform);
    EXPECT_EQ(ReadBytes(target), "old");
  }
  {
    TOneShotServer server(Response(200, "a,b\r\n1,2\r\n"), 1);
    std::int64_t seenTotal = 0;
    HttpGetToFile(server.Url("/data.csv"), target, [&](std::int64_t, std::int64_t total) {
      seenTotal = total;
      return true;
    });
    EXPECT_EQ(ReadBytes(target), "a,b\r\n1,2\r\n");
    EXPECT_EQ(seenTotal, 10);
  }
  EXPECT_FALSE(std::filesystem::exists(target + ".part"));
}

TEST(Jpeg, WritesABaselineJpegAndRefusesBadSizes) {
  TTestFolder folder;
  const std::string path = folder.File("shot.jpg");
  std::vector<std::uint8_t> pixels(4 * 3 * 3, 200);
  WriteJpegFile(path, pixels.data(), 4, 3, 12, 70);
  const std::string bytes = ReadBytes(path);
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
  EXPECT_THAT([&] { WriteJpegFile(path, pixels.data(), 0, 3, 12, 70); },
              testing::ThrowsMessage<EPlatform>(HasSubstr("bad image size 0 x 3")));
  EXPECT_THAT([&] { WriteJpegFile(path, pixels.data(), 4, 3, 6, 70); },
              testing::Throws<EPlatform>());
  EXPECT_EQ(ReadBytes(path), bytes);
}

}  // namespace
}  // namespace platform
