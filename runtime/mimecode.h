// Codings of mail header values: quoted-printable both ways, encoded words in header
// values, base64. Messages: "MENC".
#pragma once

#include <cstddef>

struct pool;
struct cfg_list;

// Result flags of qp_decode_txt.
enum { QP_SOFT_BREAK = 1, QP_LINE_FEED = 2, QP_BAD_CHAR = 4 };

extern const char base64_alphabet[];

// Charset conversion; this build converts nothing and answers 0 (no output).
int convert_charset(const char *from, const char *input, size_t length, const char *to, char *output);

// Encodes from *in (length bytes) into *out within room positions. -1 when everything
// was encoded, 0 when the line is full (a soft break "=" was written) or a line feed
// ended it. Both pointers move past what was consumed and written.
int qp_encode_txt(char **out, const char **in, size_t length, size_t room, int encode_lf);
// body 1 body text, 0 the text of an encoded word ("_" is a space there).
int qp_decode_txt(char **out, const char *in, size_t length, int body);

int decode_mime_encoded_word(pool *p, const char *value, char **utf8, char **local);
// out (optional) gets a heap array of the decoded texts, ended by null.
int decode_mime_hdr_cfg(char ***out, const cfg_list *values);

size_t base64_decode_run(unsigned char *out, const char *in, size_t length, unsigned *acc, int *bits);
size_t base64_decode(unsigned char *out, const char *in, size_t length);
char *pool_base64_decode(pool *p, const char *in, size_t length);
size_t base64_encode(char *out, const unsigned char *in, size_t length, const char *alphabet);
char *pool_base64_encode(pool *p, const unsigned char *in, size_t length);
