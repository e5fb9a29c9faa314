/*
 * Forwards each call to a function pointer looked up in libcrypto at run time. The first call
 * loads the library and fills one shared table, which later calls only read; the table is either
 * complete or entirely null. That is why each wrapper tests a single pointer before using several,
 * and turns a null into its own failure value.
 */
#include "platform/crypto/LibCrypto.h"

#include <dlfcn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "platform/win/Log.h"

namespace crypto {
namespace {

// The types are taken from the OpenSSL headers with decltype, which needs the declarations but no
// linking against the library.
struct Library {
    decltype(&::HMAC) hmac = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
    decltype(&::PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
    decltype(&::RAND_bytes) random = nullptr;
    decltype(&::CRYPTO_memcmp) compare = nullptr;
    decltype(&::EVP_EncodeBlock) encode = nullptr;
    decltype(&::EVP_DecodeBlock) decode = nullptr;
    decltype(&::EVP_MD_CTX_new) newContext = nullptr;
    decltype(&::EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&::EVP_DigestInit_ex) digestInit = nullptr;
    decltype(&::EVP_DigestUpdate) digestUpdate = nullptr;
    decltype(&::EVP_DigestFinal_ex) digestFinal = nullptr;
};

template <class F>
bool Find(void* handle, const char* name, F& f)
{
    f = reinterpret_cast<F>(::dlsym(handle, name));
    if (!f) plat::Log("the crypto library %s lacks %s", ORV_LIBCRYPTO, name);
    return f != nullptr;
}

// Loaded once, on the first call; all null when the library or one of its functions is missing.
const Library& Loaded()
{
    // Initialising a function-local static makes other threads wait until the table is ready. A
    // failed load is kept as well and not tried again.
    static const Library library = [] {
        Library l;
        void* handle = ::dlopen(ORV_LIBCRYPTO, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            plat::Log("the crypto library %s could not be loaded: %s", ORV_LIBCRYPTO, why ? why : "");
            return l;
        }
        // Told before its first use, OpenSSL registers no clean-up with atexit(): a process's end frees
        // its memory anyway, and an exit() on one thread would otherwise free OpenSSL's state under the
        // threads still using it (the terminal link's proofs).
        decltype(&::OPENSSL_init_crypto) init = nullptr;
        if (Find(handle, "OPENSSL_init_crypto", init)) init(OPENSSL_INIT_NO_ATEXIT, nullptr);
        // The chain stops at the first missing function, so one name is logged even if more are
        // absent.
        const bool all = Find(handle, "HMAC", l.hmac) && Find(handle, "EVP_sha256", l.sha256) &&
                         Find(handle, "PKCS5_PBKDF2_HMAC", l.pbkdf2) && Find(handle, "RAND_bytes", l.random) &&
                         Find(handle, "CRYPTO_memcmp", l.compare) && Find(handle, "EVP_EncodeBlock", l.encode) &&
                         Find(handle, "EVP_DecodeBlock", l.decode) && Find(handle, "EVP_MD_CTX_new", l.newContext) &&
                         Find(handle, "EVP_MD_CTX_free", l.freeContext) &&
                         Find(handle, "EVP_DigestInit_ex", l.digestInit) &&
                         Find(handle, "EVP_DigestUpdate", l.digestUpdate) &&
                         Find(handle, "EVP_DigestFinal_ex", l.digestFinal);
        // A partly filled table is thrown away, since the wrappers rely on one pointer vouching
        // for the rest. The handle is not closed, which keeps the pointers valid.
        return all ? l : Library{};
    }();
    return library;
}

}  // namespace

bool HmacSha256(const void* key, int keyBytes, const unsigned char* data, size_t bytes, unsigned char* out)
{
    const Library& l = Loaded();
    unsigned len = 0;
    return l.hmac && l.hmac(l.sha256(), key, keyBytes, data, bytes, out, &len) && len == 32;
}

bool Pbkdf2Sha256(const char* password, int passwordBytes, const unsigned char* salt, int saltBytes, int iterations,
                  unsigned char* out, int outBytes)
{
    const Library& l = Loaded();
    // OpenSSL takes the output length before the buffer, the reverse of this wrapper's own order.
    return l.pbkdf2 && l.pbkdf2(password, passwordBytes, salt, saltBytes, iterations, l.sha256(), outBytes, out) == 1;
}

bool Sha256(const Piece* pieces, size_t count, unsigned char* out)
{
    const Library& l = Loaded();
    if (!l.newContext) return false;
    EVP_MD_CTX* context = l.newContext();
    if (!context) return false;
    unsigned len = 0;
    bool ok = l.digestInit(context, l.sha256(), nullptr) == 1;
    // The pieces run together without separators, so "ab" and "c" give the same digest as "a" and
    // "bc"; the first failed update ends the loop.
    for (size_t i = 0; ok && i < count; ++i) ok = l.digestUpdate(context, pieces[i].data, pieces[i].bytes) == 1;
    ok = ok && l.digestFinal(context, out, &len) == 1 && len == 32;
    // Reached after a failed step too, so the context is freed on each path that created it.
    l.freeContext(context);
    return ok;
}

bool RandomBytes(unsigned char* out, int bytes)
{
    const Library& l = Loaded();
    // Compared with 1 because RAND_bytes can also report failure as -1, which would count as true.
    return l.random && l.random(out, bytes) == 1;
}

bool SameBytes(const void* a, const void* b, size_t bytes)
{
    const Library& l = Loaded();
    // False can mean different bytes or no library, so it must not be read as proof of a
    // difference.
    return l.compare && l.compare(a, b, bytes) == 0;
}

int EncodeBase64(unsigned char* out, const unsigned char* in, int bytes)
{
    const Library& l = Loaded();
    // 16 bytes become 24 characters, so out needs 25 with the terminator.
    return l.encode ? l.encode(out, in, bytes) : -1;
}

int DecodeBase64(unsigned char* out, const unsigned char* in, int chars)
{
    const Library& l = Loaded();
    // Padding is counted as decoded zero bytes: "QQ==" returns 3 although it holds one byte, so
    // the caller has to take off one for each '='.
    return l.decode ? l.decode(out, in, chars) : -1;
}

}  // namespace crypto
