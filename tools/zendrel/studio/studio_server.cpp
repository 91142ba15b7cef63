#include "studio/studio_server.h"

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "skin/contact_sheet.h"
#include "common/time_text_styles.h"
#include "skin/element_boxes.h"
#include "common/errors.h"
#include "common/file_bytes.h"
#include "studio/connection_gate.h"
#include "studio/file_watch.h"
#include "studio/move_request.h"
#include "studio/render_thread.h"
#include "studio/request_rules.h"
#include "host/home_screen.h"
#include "common/image_out.h"
#include "skin/lint_process.h"
#include "skin/skin_renderer.h"
#include "studio/studio_page.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Requests that render are counted against a bucket that refills at a steady rate, so a page (or
// anything else on this machine) asking too fast gets 429 instead of queueing work without end.
class RenderBudget {
 public:
  // Two seconds' worth at once, and never less than the dearest render, so a sheet can always be had.
  explicit RenderBudget(int perSecond)
      : perSecond_(perSecond), capacity_(std::max(2.0 * perSecond, kDearest)), tokens_(capacity_) {}

  static constexpr double kDearest = 10;

  bool Take(double cost) {
    std::lock_guard<std::mutex> guard(lock_);
    auto now = std::chrono::steady_clock::now();
    tokens_ = std::min(capacity_, tokens_ + std::chrono::duration<double>(now - last_).count() * perSecond_);
    last_ = now;
    if (tokens_ < cost) return false;
    tokens_ -= cost;
    return true;
  }

 private:
  const double perSecond_, capacity_;
  std::mutex lock_;
  double tokens_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

struct LayoutError {
  int line = 0, column = 0;
  std::string message;
};

// "PATH:LINE:COLUMN: MESSAGE", "PATH:LINE: MESSAGE" or "PATH: MESSAGE", as LayoutFile words its errors.
LayoutError ErrorOf(const std::string& what, const std::string& layoutPath) {
  LayoutError e;
  e.message = what;
  std::string rest = what;
  if (rest.compare(0, layoutPath.size() + 1, layoutPath + ":") == 0) rest = rest.substr(layoutPath.size() + 1);
  size_t i = 0;
  while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) ++i;
  if (i > 0 && i < rest.size() && rest[i] == ':') {
    e.line = std::atoi(rest.substr(0, i).c_str());
    rest = rest.substr(i + 1);
    size_t j = 0;
    while (j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j]))) ++j;
    if (j > 0 && j < rest.size() && rest[j] == ':') {
      e.column = std::atoi(rest.substr(0, j).c_str());
      rest = rest.substr(j + 1);
    }
  }
  while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  e.message = rest;
  return e;
}

class Studio {
 public:
  Studio(const Args& args, const StudioOptions& options)
      : options_(options), renderer_(args, "zendrel-serve"), out_("zendrel-serve-out"),
        budget_(options.renderBudget), token_(RandomToken()) {}

  // Reads the layout and its pictures again; a layout that fails keeps the last good render.
  void Reload() {
    const std::string text = ReadWholeFile(options_.layoutPath);
    std::unique_ptr<LayoutError> error;
    std::set<std::string> names = {LowerCase(fs::path(options_.layoutPath).filename().string())};
    int width = 0, height = 0;
    std::vector<std::string> sources;
    renderThread_.Do([&] {
      try {
        renderer_.Load(options_.layoutPath, "serve");
        height = renderer_.Height();
        good_ = true;
      } catch (const InputError& e) {
        error = std::make_unique<LayoutError>(ErrorOf(e.what(), options_.layoutPath));
      }
      width = renderer_.Profile().screenWidth;
      if (good_)
        for (const PictureRef& p : renderer_.Pictures()) {
          std::string name = p.devicePath.substr(p.devicePath.find_last_of("\\/") + 1);
          if (!name.empty()) names.insert(LowerCase(name));
          if (!p.source.empty()) sources.push_back(p.source);
        }
    });
    std::vector<LintFinding> findings;
    if (!error) findings = RunLintProcess(options_.lintArguments, options_.layoutPath);
    {
      std::lock_guard<std::mutex> guard(stateLock_);
      layoutText_ = text;
      if (good_) pictureSources_ = sources;
      error_ = std::move(error);
      findings_ = std::move(findings);
      if (height > 0) {
        width_ = width;
        height_ = height;
      }
      ++version_;
    }
    if (watch_) watch_->SetNames(names);
    changed_.notify_all();
  }

  void Changed() {
    std::lock_guard<std::mutex> guard(stateLock_);
    dirty_ = true;
    dirtyAt_ = std::chrono::steady_clock::now();
    reloadWake_.notify_all();
  }

  // Editors write a file in several steps; one reload follows a short quiet spell.
  void ReloadLoop() {
    std::unique_lock<std::mutex> lock(stateLock_);
    while (!stopping_) {
      reloadWake_.wait(lock, [&] { return dirty_ || stopping_; });
      if (stopping_) break;
      while (!stopping_ && std::chrono::steady_clock::now() - dirtyAt_ < std::chrono::milliseconds(80))
        reloadWake_.wait_for(lock, std::chrono::milliseconds(20));
      dirty_ = false;
      lock.unlock();
      Reload();
      lock.lock();
    }
  }

  void Serve(httplib::Server& server, int port) {
    port_ = port;
    server.set_payload_max_length(4096);
    server.set_read_timeout(5);
    server.set_write_timeout(5);
    server.set_default_headers({{"Cache-Control", "no-store"},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Content-Security-Policy", kPolicy},
                                {"Cross-Origin-Resource-Policy", "same-origin"},
                                {"Referrer-Policy", "no-referrer"}});
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.body.empty()) res.set_content(std::to_string(res.status) + "\n", "text/plain");
    });
    // A page elsewhere can point a name of its own at 127.0.0.1 and so reach this server as its own
    // origin; such requests carry that name, not the loopback's.
    server.set_pre_routing_handler([this](const httplib::Request& q, httplib::Response& r) {
      if (LoopbackHost(q.get_header_value("Host"), port_)) return httplib::Server::HandlerResponse::Unhandled;
      r.status = 421;
      r.set_content("this server answers only to 127.0.0.1, localhost or [::1] with its port\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    });
    server.Post("/move", [&](const httplib::Request& q, httplib::Response& r) { Move(q, r); });
    server.Get("/", [&](const httplib::Request& q, httplib::Response& r) { Page(q, r); });
    server.Get("/index.html", [&](const httplib::Request& q, httplib::Response& r) { Page(q, r); });
    server.Get("/studio.css", [&](const httplib::Request& q, httplib::Response& r) { Page(q, r); });
    server.Get("/studio.js", [&](const httplib::Request& q, httplib::Response& r) { Page(q, r); });
    server.Get("/state.json", [&](const httplib::Request&, httplib::Response& r) { State(r); });
    server.Get("/events", [&](const httplib::Request&, httplib::Response& r) { Events(r); });
    server.Get("/skin/(.*)", [&](const httplib::Request& q, httplib::Response& r) { SkinFile(q, r); });
    server.Get("/cell.png", [&](const httplib::Request& q, httplib::Response& r) { Render(q, r, 1, &Studio::Cell); });
    server.Get("/home.png", [&](const httplib::Request& q, httplib::Response& r) { Render(q, r, 1, &Studio::Home); });
    server.Get("/sheet.png", [&](const httplib::Request& q, httplib::Response& r) { Render(q, r, RenderBudget::kDearest, &Studio::Sheet); });
    server.Get("/boxes.json", [&](const httplib::Request& q, httplib::Response& r) { Render(q, r, 1, &Studio::Boxes); });
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> guard(stateLock_);
      stopping_ = true;
    }
    changed_.notify_all();
    reloadWake_.notify_all();
  }

  void Watch(std::unique_ptr<FileWatch> watch) { watch_ = std::move(watch); }

 private:
  using Renderer = void (Studio::*)(const httplib::Request&, httplib::Response&);

  // The page's own script and style only: no inline script, nothing from elsewhere.
  static constexpr const char* kPolicy =
      "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; connect-src 'self'; "
      "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

  void Page(const httplib::Request& q, httplib::Response& r) {
    const PageFile* file = StudioPageFile(q.path);
    if (!file) {
      r.status = 404;
      return;
    }
    std::string body = file->body;
    // The token for the page's writes, which only a page this server served can read.
    const size_t head = body.find("</head>");
    if (q.path == "/" || q.path == "/index.html")
      if (head != std::string::npos) body.insert(head, "<meta name=\"studio-token\" content=\"" + token_ + "\">\n");
    r.set_content(body, file->contentType);
  }

  void Move(const httplib::Request& q, httplib::Response& r) {
    const bool hasOrigin = q.has_header("Origin");
    const std::string origin = q.get_header_value("Origin");
    StudioAnswer a = HandleMove(q.body, hasOrigin ? &origin : nullptr, q.get_header_value("Host"), token_,
                                options_.layoutPath);
    r.status = a.status;
    r.set_content(a.json, "application/json");
  }

  void State(httplib::Response& r) {
    std::ostringstream j;
    std::lock_guard<std::mutex> guard(stateLock_);
    const simdev::DeviceProfile& profile = renderer_.Profile();
    j << "{\"version\":" << version_ << ",\"token\":" << Json(token_)
      << ",\"layoutName\":" << Json(fs::path(options_.layoutPath).filename().string())
      << ",\"device\":" << Json(profile.description) << ",\"width\":" << width_ << ",\"height\":" << height_
      << ",\"screenWidth\":" << profile.screenWidth << ",\"screenHeight\":" << profile.screenHeight
      << ",\"layoutText\":" << Json(layoutText_) << ",\"error\":";
    if (error_)
      j << "{\"line\":" << error_->line << ",\"column\":" << error_->column << ",\"message\":" << Json(error_->message)
        << "}";
    else
      j << "null";
    j << ",\"findings\":[";
    for (size_t i = 0; i < findings_.size(); ++i) {
      const LintFinding& f = findings_[i];
      j << (i ? "," : "") << "{\"line\":" << f.line << ",\"column\":" << f.column << ",\"level\":" << Json(f.level)
        << ",\"text\":" << Json(f.text) << "}";
    }
    j << "],\"styles\":[";
    const std::vector<std::string>& codes = DurationStyleCodes();
    for (size_t i = 0; i < codes.size(); ++i) j << (i ? "," : "") << Json(codes[i]);
    j << "]}";
    r.set_content(j.str(), "application/json");
  }

  // A server-sent event with the version at every change; a comment now and then keeps the
  // connection open and finds out when the page has gone.
  void Events(httplib::Response& r) {
    {
      std::lock_guard<std::mutex> guard(stateLock_);
      if (streams_ >= kMaxStreams) {
        r.status = 503;
        r.set_content("too many open event streams\n", "text/plain");
        return;
      }
      ++streams_;
    }
    auto sent = std::make_shared<int>(-1);
    r.set_chunked_content_provider(
        "text/event-stream",
        [this, sent](size_t, httplib::DataSink& sink) {
          std::unique_lock<std::mutex> lock(stateLock_);
          // Looks often whether the page has gone, so its place is free at once.
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          while (!stopping_ && version_ == *sent && std::chrono::steady_clock::now() < until) {
            if (GatedServer::ClientGone()) return false;
            changed_.wait_for(lock, std::chrono::milliseconds(200));
          }
          if (stopping_) {
            lock.unlock();
            sink.done();
            return false;
          }
          std::string message = ": waiting\n\n";
          if (version_ != *sent) {
            *sent = version_;
            message = "data: " + std::to_string(version_) + "\n\n";
          }
          lock.unlock();
          return sink.write(message.data(), message.size());
        },
        [this](bool) {
          std::lock_guard<std::mutex> guard(stateLock_);
          --streams_;
        });
  }

  // Only the layout and the pictures it names, by their file names; never a path from the request.
  void SkinFile(const httplib::Request& q, httplib::Response& r) {
    const std::string wanted = q.matches[1];
    std::string source;
    if (wanted == fs::path(options_.layoutPath).filename().string()) source = options_.layoutPath;
    {
      std::lock_guard<std::mutex> guard(stateLock_);
      for (const std::string& p : pictureSources_)
        if (fs::path(p).filename().string() == wanted) source = p;
    }
    // A link in the skin's folder to a file elsewhere is not the skin's file.
    if (!source.empty() && !FileInsideFolders(source, options_.servedFolders)) source.clear();
    if (source.empty()) {
      r.status = 404;
      r.set_content("not a file of this skin\n", "text/plain");
      return;
    }
    r.set_content(ReadWholeFile(source), "application/octet-stream");
  }

  void Render(const httplib::Request& q, httplib::Response& r, double cost, Renderer render) {
    if (!budget_.Take(cost)) {
      r.status = 429;
      r.set_header("Retry-After", "1");
      r.set_content("too many render requests\n", "text/plain");
      return;
    }
    try {
      renderThread_.Do([&] {
        if (!good_) {
          r.status = 409;
          r.set_content("the layout has not been read yet\n", "text/plain");
          return;
        }
        (this->*render)(q, r);
      });
    } catch (const UsageError& e) {
      r.status = 400;
      r.set_content(std::string(e.what()) + "\n", "text/plain");
    } catch (const std::exception& e) {
      r.status = 422;
      r.set_content(std::string(e.what()) + "\n", "text/plain");
    }
  }

  static std::string Param(const httplib::Request& q, const char* name, const char* fallback) {
    return q.has_param(name) ? q.get_param_value(name) : fallback;
  }

  static bool Flag(const httplib::Request& q, const char* name) {
    std::string v = Param(q, name, "0");
    if (v != "0" && v != "1") throw UsageError(std::string(name) + ": '" + v + "' is neither 0 nor 1");
    return v == "1";
  }

  static CellState StateOf(const httplib::Request& q) {
    CellState s;
    s.percent = ParseLevel("percent", Param(q, "percent", "100"));
    std::string source = Param(q, "source", "battery");
    if (source != "battery" && source != "external") throw UsageError("source: '" + source + "' is neither battery nor external");
    s.source = source == "battery" ? Source::Battery : Source::External;
    s.selected = Flag(q, "selected");
    s.charging = Flag(q, "charging");
    ParseRates(Param(q, "rates", "90,600"), &s.chargeRate, &s.dischargeRate);
    s.format = Param(q, "format", "");
    if (!s.format.empty() && !IsDurationStyle(s.format)) throw UsageError("format: '" + s.format + "' is no time style");
    return s;
  }

  static const Theme& ThemeOf(const httplib::Request& q) {
    std::string t = Param(q, "theme", "dark");
    if (t == "dark") return kDarkTheme;
    if (t == "light") return kLightTheme;
    throw UsageError("theme: '" + t + "' is neither dark nor light");
  }

  // PNG bytes of a DC, which is deleted.
  std::string Png(HDC dc, int width, int height) {
    const std::string path = (fs::path(out_.Path()) / "answer.png").string();
    try {
      SaveImage(dc, width, height, path);
    } catch (...) {
      simdev::DeleteScreenDC(dc);
      throw;
    }
    simdev::DeleteScreenDC(dc);
    return ReadWholeFile(path);
  }

  void Cell(const httplib::Request& q, httplib::Response& r) {
    const int scale = static_cast<int>(ParseInteger("scale", Param(q, "scale", "1"), 1, 8));
    CellState state = StateOf(q);
    const Theme& theme = ThemeOf(q);
    HDC cell = renderer_.PaintCell(state, theme);
    const int w = renderer_.Profile().screenWidth, h = renderer_.Height();
    if (scale > 1) {
      HDC big = simdev::CreateScreenDC(w * scale, h * scale);
      StretchBlt(big, 0, 0, w * scale, h * scale, cell, 0, 0, w, h, SRCCOPY);
      simdev::DeleteScreenDC(cell);
      cell = big;
    }
    r.set_content(Png(cell, w * scale, h * scale), "image/png");
  }

  void Home(const httplib::Request& q, httplib::Response& r) {
    CellState state = StateOf(q);
    HDC screen = PaintHomeScreen(renderer_, state, ThemeOf(q));
    r.set_content(Png(screen, renderer_.Profile().screenWidth, renderer_.Profile().screenHeight), "image/png");
  }

  void Sheet(const httplib::Request& q, httplib::Response& r) {
    CellState state = StateOf(q);
    state.charging = true;
    const int scale = static_cast<int>(ParseInteger("scale", Param(q, "scale", "2"), 1, 4));
    ContactSheet sheet =
        PaintContactSheet(renderer_, fs::path(options_.layoutPath).filename().string(), state, scale);
    r.set_content(Png(sheet.dc, sheet.width, sheet.height), "image/png");
  }

  void Boxes(const httplib::Request& q, httplib::Response& r) {
    std::ostringstream j;
    j << "[";
    std::vector<ElementBox> boxes = ElementBoxes(renderer_, StateOf(q));
    for (size_t i = 0; i < boxes.size(); ++i) {
      const ElementSource source = SourceOf(renderer_.Layout(), boxes[i].name);
      j << (i ? "," : "") << "{\"name\":" << Json(boxes[i].name) << ",\"x\":" << boxes[i].x << ",\"y\":" << boxes[i].y
        << ",\"w\":" << boxes[i].w << ",\"h\":" << boxes[i].h << ",\"element\":" << Json(source.element)
        << ",\"index\":" << source.index << ",\"lines\":[";
      for (size_t k = 0; k < source.lines.size(); ++k) j << (k ? "," : "") << source.lines[k];
      j << "]}";
    }
    j << "]";
    r.set_content(j.str(), "application/json");
  }

  static constexpr int kMaxStreams = 4;
  const StudioOptions& options_;
  RenderThread renderThread_;  // every use of the renderer, which holds the one simulated device
  SkinRenderer renderer_;
  TempFolder out_;
  bool good_ = false;
  RenderBudget budget_;
  const std::string token_;
  int port_ = 0;
  std::unique_ptr<FileWatch> watch_;

  std::mutex stateLock_;
  std::condition_variable changed_, reloadWake_;
  int version_ = 0;
  std::string layoutText_;
  std::vector<std::string> pictureSources_;  // of the last layout that read
  std::unique_ptr<LayoutError> error_;
  std::vector<LintFinding> findings_;
  int width_ = 0, height_ = 0;
  bool dirty_ = false, stopping_ = false;
  std::chrono::steady_clock::time_point dirtyAt_;
  int streams_ = 0;
};

}  // namespace

int RunStudio(const Args& args, const StudioOptions& options) {
  std::error_code ec;
  if (!fs::is_regular_file(options.layoutPath, ec)) throw InputError(options.layoutPath, 0, "no such layout file");
  // The signals are taken by one thread that stops the server; every other thread leaves them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  Studio studio(args, options);
  studio.Reload();
  studio.Watch(std::make_unique<FileWatch>(options.watchFolders, [&] { studio.Changed(); }));
  studio.Reload();  // the watch now knows the names
  std::thread reloader([&] { studio.ReloadLoop(); });

  GatedServer server;
  int port = options.port;
  bool bound = port == 0 ? (port = server.bind_to_any_port("127.0.0.1")) > 0 : server.bind_to_port("127.0.0.1", port);
  if (bound) studio.Serve(server, port);
  if (!bound) {
    studio.Stop();
    reloader.join();
    throw InputError("cannot listen on 127.0.0.1:" + std::to_string(options.port) + " (is it taken?)");
  }
  std::printf("Serving %s at http://127.0.0.1:%d/ (Ctrl-C stops)\n", options.layoutPath.c_str(), port);
  std::fflush(stdout);

  // Stopped by a signal, the server exits 130 as every command does; by --stop-after, 0.
  std::atomic<bool> listenEnded{false}, signalled{false};
  std::thread stopper([&] {
    timespec wait{options.stopAfterSeconds > 0 ? static_cast<time_t>(options.stopAfterSeconds) : 365L * 86400, 0};
    if (sigtimedwait(&stopSignals, nullptr, &wait) > 0 && !listenEnded) signalled = true;
    studio.Stop();
    server.stop();
  });
  server.listen_after_bind();
  listenEnded = true;
  studio.Stop();
  server.Close();
  if (stopper.joinable()) {
    // listen can end on its own (a failed socket); wake the stopper so it does not wait for a year.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  }
  reloader.join();
  std::printf("Stopped.\n");
  return signalled ? 130 : 0;
}

}  // namespace zendrel
