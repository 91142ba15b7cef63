// The i686 calling convention of the object's methods: each is __stdcall and pops exactly the
// arguments the contract declares (Initialize three besides the object), so a host's stack stays
// balanced. Built for 32-bit Windows only: x86_64 has one convention, and the simulated device
// calls through the same declarations its compiler checks.
#include "conformance/home_screen.h"

// Calls fn with count 32-bit arguments pushed right to left, stores what it answered in *result
// and answers how far the stack pointer moved beyond the pushed arguments (0 when balanced).
extern "C" int __cdecl ZenStackDrift(const void* fn, const unsigned* args, int count, unsigned* result);
asm(R"(
  .text
  .globl _ZenStackDrift
_ZenStackDrift:
  pushl %ebp
  movl %esp, %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl %esp, %esi
  movl 12(%ebp), %ebx
  movl 16(%ebp), %ecx
1:
  testl %ecx, %ecx
  jz 2f
  decl %ecx
  pushl (%ebx,%ecx,4)
  jmp 1b
2:
  call *8(%ebp)
  movl 20(%ebp), %ecx
  movl %eax, (%ecx)
  movl %esp, %eax
  subl %esi, %eax
  movl %esi, %esp
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret
)");

namespace {

using contract::IPlugin;

class Stdcall : public conformance::HomeScreen {
 protected:
  Stdcall() {
    area_ = "e2e";
    width_ = 40;
    height_ = 20;
  }
};

unsigned Word(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

TEST_F(Stdcall, EveryMethodLeavesTheStackBalanced) {
  IPlugin* plugin = dll_.Create();
  ASSERT_NE(plugin, nullptr);
  const void* const* vtable = *reinterpret_cast<const void* const* const*>(plugin);
  conformance::Site site;
  std::string error;
  IXMLDOMNode* layout = testplatform::DomFromXml("<plugin refresh=\"30\" height=\"20\"/>", &error);
  ASSERT_NE(layout, nullptr) << error;
  contract::Event paint = {contract::kPaint, screen_.dc, FALSE, {0, 0, width_, height_}};
  int height = 0;
  BOOL selectable = FALSE;
  void* out = nullptr;
  struct Call {
    const char* method;
    int slot;
    std::vector<unsigned> args;  // the object first
  } calls[] = {
      {"QueryInterface", 0, {Word(plugin), Word(&IID_IPersistStream), Word(&out)}},
      {"AddRef", 1, {Word(plugin)}},
      {"Release", 2, {Word(plugin)}},
      {"SetSite", 3, {Word(plugin), Word(static_cast<IUnknown*>(&site))}},
      {"GetSite", 4, {Word(plugin), Word(&contract::kIidHostEnvironment), Word(&out)}},
      {"Initialize", 5, {Word(plugin), 0x1234u, Word(layout), 0u}},
      {"GetHeight", 6, {Word(plugin), Word(&height)}},
      {"GetSelectability", 7, {Word(plugin), Word(&selectable)}},
      {"OnEvent", 8, {Word(plugin), Word(&paint)}},
  };
  for (const Call& call : calls) {
    unsigned result = 0xFFFFFFFFu;
    EXPECT_EQ(ZenStackDrift(vtable[call.slot], call.args.data(), int(call.args.size()), &result), 0)
        << call.method << " moved the stack";
    if (call.slot >= 3) {
      EXPECT_EQ(result, unsigned(S_OK)) << call.method;
    }
    // What the queries handed out goes back at once.
    if ((call.slot == 0 || call.slot == 4) && out != nullptr) static_cast<IUnknown*>(out)->Release();
    out = nullptr;
  }
  EXPECT_EQ(height, 20);
  layout->Release();
  EXPECT_EQ(plugin->Release(), 0u);
}

}  // namespace
