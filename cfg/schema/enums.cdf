ENUM accept-deny 8 "Specifies whether a particular part of a document should be accepted (kept in the document) or denied (deleted from the document)." ! {
  accept = 0,
  deny = 1
};

ENUM accept-gzip 8 "How to handle the Accept-Encoding header." ! {
  no = 0,
  yes = 1,
  client = 2,
  client-add = 3
};

ENUM address-family 8 "Socket Address Family." ! {
  inet = 0,
  inet6 = 1,
  unix = 2
};

ENUM antivirus-protocol 8 "Which antivirus software is used (selects communication protocol)." ! {
  clamav-file = 0,
  clamav-net = 1,
  kav-net = 2,
  icap = 3
};

ENUM atr-fallback 8 "Fallback mode for no available address." ! {
  no-data = 0,
  first = 1
};

ENUM atr-strategy 8 "Strategy for address selection." ! {
  all = 0,
  first = 1,
  highest = 2,
  cyclic = 3,
  random = 4
};

ENUM auth-cert-type 8 "Authorized certificate store type." ! {
  velkor-dist = 0,
  file = 1,
  dir = 2
};

ENUM auth-headers 8 "Which authentication-related headers and responses are used." ! {
  proxy = 0,
  server = 1
};

ENUM auth-method 8 "Authentication Method. This type is used to specify authentication method used by proxy." ! {
  none = 0,
  passwd = 1,
  radius = 2,
  ldap = 3,
  ext = 4,
  oob = 5
};

ENUM bandwidth-mode 8 "PF bandwidth config modes." ! {
  abs = 0,
  ratio = 1
};

ENUM blackhole-proto 8 ! {
  disable = 0,
  tcp-udp = 1,
  tcp = 2,
  udp = 3
};

ENUM content-gzip 8 "How to handle the Content-Encoding header. Controls conversion of gzip and x-gzip values in the header. The same operation is applied also ..." ! {
  keep = 0,
  gzip = 1,
  x-gzip = 2,
  http = 3,
  accept = 4
};

ENUM content-transfer-encoding 8 "MIME Content-Transfer-Encoding types." ! {
  eight-bit = 0,
  quoted-printable = 1,
  base64 = 2
};

ENUM cookie-table-clean 8 "When to clean cookie table." ! {
  never = 0,
  on-restart = 1,
  always = 2
};

ENUM data-match-action 8 "Types of action done for matching data." ! {
  pass = 0,
  accept = 1,
  deny = 2,
  require = 3,
  html-save = 4,
  html-hash = 5,
  html-alert = 6,
  html-replace = 7,
  html-replace-radius = 8
};

ENUM data-type 8 "Data connection method used to server." ! {
  auto = 0,
  active = 1,
  passive = 2
};

ENUM database-source 8 "Antivirus database source." ! {
  none = 0,
  file = 1
};

ENUM dbglev 8 "Log Debugging Level." {
  error = 3,
  warning = 4,
  normal = 6,
  debug = 7,
  trace = 8,
  full = 9
};

ENUM destination 8 "Destination (remote peers or nets)." ! {
  host = 0,
  net = 1,
  default = 2
};

ENUM direction 8 "General Traffic Direction Enumeration." ! {
  download = 0,
  upload = 1
};

ENUM distrusted-cert-type 8 "Distrusted (blacklist) certificate store type." ! {
  velkor-dist = 0,
  file = 1,
  none = 2
};

ENUM dns-class 16 {
  NONE = 0,
  IN = 1,
  CH = 3,
  HS = 4,
  ANY = 255
};

ENUM dns-fake 8 "RR types with faking implemented." ! {
  A = 1,
  NS = 2,
  CNAME = 5,
  PTR = 12,
  MX = 15,
  AAAA = 28
};

ENUM dns-name-type 8 ! {
  forward = 0,
  reverse = 1
};

ENUM dns-opcode 8 {
  QUERY = 0,
  IQUERY = 1,
  STATUS = 2,
  NOTIFY = 4,
  UPDATE = 5
};

ENUM dns-qaction 8 "Action used for particular query received." ! {
  abort = 0,
  deny = 1,
  resolve = 2,
  forward = 3,
  fake = 4
};

ENUM dns-raction 8 "Action used for particular resource record received in reply." ! {
  abort = 0,
  deny = 1,
  permit = 2,
  remove = 3
};

ENUM dns-response 8 {
  NoError = 0,
  FormErr = 1,
  ServFail = 2,
  NXDomain = 3,
  NotImp = 4,
  Refused = 5,
  YXDomain = 6,
  YXRRSet = 7,
  NXRRSet = 8,
  NotAuth = 9,
  NotZone = 10,
  BADVERS = 16,
  BADSIG = 17,
  BADKEY = 18,
  BADTIME = 19,
  BADMODE = 20,
  BADNAME = 21,
  BADALG = 22
};

ENUM dns-type 16 {
  none = 0,
  A = 1,
  NS = 2,
  MD = 3,
  MF = 4,
  CNAME = 5,
  SOA = 6,
  MB = 7,
  MG = 8,
  MR = 9,
  NULL = 10,
  WKS = 11,
  PTR = 12,
  HINFO = 13,
  MINFO = 14,
  MX = 15,
  TXT = 16,
  RP = 17,
  AFSDB = 18,
  X25 = 19,
  ISDN = 20,
  RT = 21,
  NSAP = 22,
  NSAP-PTR = 23,
  SIG = 24,
  KEY = 25,
  PX = 26,
  GPOS = 27,
  AAAA = 28,
  LOC = 29,
  NXT = 30,
  EID = 31,
  NIMLOC = 32,
  SRV = 33,
  ATMA = 34,
  NAPTR = 35,
  KX = 36,
  CERT = 37,
  A6 = 38,
  DNAME = 39,
  SINK = 40,
  OPT = 41,
  APL = 42,
  DS = 43,
  SSHFP = 44,
  IPSECKEY = 45,
  RRSIG = 46,
  NSEC = 47,
  DNSKEY = 48,
  NSEC3 = 50,
  NSEC3PARAM = 51,
  TLSA = 52,
  SPF = 99,
  TKEY = 249,
  TSIG = 250,
  IXFR = 251,
  AXFR = 252,
  MAILB = 253,
  MAILA = 254,
  ANY = 255,
  CAA = 257
};

ENUM doctype-ident-method 8 "Methods for document type recognition." ! {
  content-type = 1,
  extension = 2,
  magic = 4
};

ENUM enabling 8 "General Enabling/Disabling Enumeration." ! {
  disable = 0,
  enable = 1
};

ENUM export-import-mode 8 ! {
  none = 0,
  filter = 1,
  all = 2
};

ENUM extension-op 8 "Certificate Extensions Operations." ! {
  keep = 0,
  remove = 1
};

ENUM forward 8 ! {
  only = 0,
  first = 1,
  disable = 2
};

ENUM ftp-cmd 8 "FTP commands" ! {
  NONE = 0,
  ABOR = 1,
  ACCT = 2,
  ADAT = 3,
  ALLO = 4,
  APPE = 5,
  AUTH = 6,
  BNB = 7,
  CCC = 8,
  CDUP = 9,
  CLNT = 10,
  CONF = 11,
  CPSV = 12,
  CWD = 13,
  DELE = 14,
  ENC = 15,
  EPRT = 16,
  EPSV = 17,
  FEAT = 18,
  HELP = 19,
  LANG = 20,
  LIST = 21,
  LPRT = 22,
  LPSV = 23,
  MDTM = 24,
  MIC = 25,
  MKD = 26,
  MLSD = 27,
  MLST = 28,
  MODE = 29,
  MFMT = 30,
  MFCT = 31,
  MFF = 32,
  MAIL = 33,
  MLFL = 34,
  MSAM = 35,
  MSND = 36,
  MSOM = 37,
  MRCP = 38,
  MRSQ = 39,
  NLST = 40,
  NOOP = 41,
  OPEN = 42,
  OPTS = 43,
  PASS = 44,
  PASSERVE = 45,
  PASV = 46,
  PBSZ = 47,
  PORT = 48,
  PROT = 49,
  PWD = 50,
  QUIT = 51,
  REIN = 52,
  REST = 53,
  RETR = 54,
  RMD = 55,
  RNFR = 56,
  RNTO = 57,
  SITE = 58,
  SIZE = 59,
  SMNT = 60,
  SSCN = 61,
  STAT = 62,
  STOR = 63,
  STOU = 64,
  STRU = 65,
  SYST = 66,
  TYPE = 67,
  USER = 68,
  XCWD = 69,
  XCUP = 70,
  XMKD = 71,
  XPWD = 72,
  XRMD = 73,
  UNKNOWN = 74
};

ENUM genesis 8 "General Genesis (Static/Dynamic) Enumeration." ! {
  static = 0,
  dynamic = 1
};

ENUM hdr-handling 8 "Types of header line handling." ! {
  fail = 0,
  keep = 1,
  remove = 2
};

ENUM header-op 8 "Header modification operation" ! {
  delete = 0,
  add = 1,
  replace = 2
};

ENUM http-protocol 8 "Version of HTTP" ! {
  HTTP-OTHER-VER = 0,
  HTTP-0-9 = 1,
  HTTP-1-0 = 2,
  HTTP-1-1 = 3
};

ENUM http-redirect 16 "Status code for HTTP redirection." {
  permanent = 301,
  temporary = 302,
  temporary-same-method = 307
};

ENUM http-scheme 8 "Scheme in HTTP URI" ! {
  HTTP = 0,
  FTP = 1
};

ENUM http-version 8 "Version of HTTP." ! {
  HTTP-1-0 = 0,
  HTTP-1-1 = 1
};

ENUM icmp-type 8 "ICMP types." {
  echorep = 0,
  unreach = 3,
  squench = 4,
  redir = 5,
  althost = 6,
  echoreq = 8,
  routeradv = 9,
  routersol = 10,
  timex = 11,
  paramprob = 12,
  timereq = 13,
  timerep = 14,
  inforeq = 15,
  inforep = 16,
  maskreq = 17,
  maskrep = 18
};

ENUM ids-agent-detection-direction 8 "Which address to detect as suspicious" ! {
  src = 0,
  dst = 1,
  both = 2
};

ENUM ids-agent-log-level 8 "IDS log level" ! {
  none = 0,
  emergency = 1,
  alert = 2,
  critical = 3,
  error = 4,
  warning = 5,
  notice = 6,
  info = 7,
  perf = 8,
  config = 9,
  debug = 10
};

ENUM ids-agent-protocol 8 "IDS protocols to inspect" ! {
  any = 0,
  tcp = 1,
  udp = 2,
  dcerpc = 3,
  dhcp = 4,
  dns = 5,
  ftp = 6,
  http = 7,
  icmp = 8,
  ikev2 = 9,
  imap = 10,
  krb5 = 11,
  msn = 12,
  nfs = 13,
  ntp = 14,
  smtp = 15,
  ssh = 16,
  tls = 17
};

ENUM ids-agent-rate-filter-track-by 8 "IDS rules filter track by" ! {
  src = 0,
  dst = 1,
  rule = 2,
  both = 3
};

ENUM ids-agent-rule-action 8 "IPS rule action" ! {
  alert = 0,
  pass = 1,
  block = 2
};

ENUM ids-agent-rules-download-type 8 "Type of IDS rules to download" ! {
  velkor-ips = 0,
  emergingthreats-open = 1,
  custom = 2
};

ENUM ids-agent-suppress-direction 8 "IDS rules suppress direction" ! {
  src = 0,
  dst = 1,
  any = 2
};

ENUM ids-agent-threshold-track-by 8 "IDS rules threshold track by" ! {
  src = 0,
  dst = 1
};

ENUM ids-agent-threshold-type 8 "IDS rules threshold type" ! {
  threshold = 0,
  limit = 1,
  both = 2
};

ENUM imap4-capa 8 "IMAP4 capabilities" ! {
  UNKNOWN = 0,
  IMAP4rev1 = 1,
  STARTTLS = 2,
  LOGINDISABLED = 3,
  AUTH-PLAIN = 4,
  AUTH-GSSAPI = 5,
  ACL = 6,
  QUOTA = 7,
  LITERALPLUS = 8,
  IDLE = 9,
  UIDPLUS = 10,
  ID = 11,
  MULTIAPPEND = 12,
  BINARY = 13,
  UNSELECT = 14
};

ENUM imap4-cmd 8 "IMAP4 commands" ! {
  UNKNOWN = 0,
  CAPABILITY = 1,
  NOOP = 2,
  LOGOUT = 3,
  STARTTLS = 4,
  AUTHENTICATE = 5,
  LOGIN = 6,
  SELECT = 7,
  EXAMINE = 8,
  CREATE = 9,
  DELETE = 10,
  RENAME = 11,
  SUBSCRIBE = 12,
  UNSUBSCRIBE = 13,
  LIST = 14,
  LSUB = 15,
  STATUS = 16,
  APPEND = 17,
  CHECK = 18,
  CLOSE = 19,
  EXPUNGE = 20,
  SEARCH = 21,
  FETCH = 22,
  STORE = 23,
  COPY = 24,
  UID-COPY = 25,
  UID-FETCH = 26,
  UID-STORE = 27,
  UID-SEARCH = 28,
  SETACL = 29,
  DELETEACL = 30,
  GETACL = 31,
  LISTRIGHTS = 32,
  MYRIGHTS = 33,
  SETQUOTA = 34,
  GETQUOTA = 35,
  GETQUOTAROOT = 36,
  IDLE = 37,
  UID-EXPUNGE = 38,
  ID = 39,
  UNSELECT = 40
};

ENUM in-out 8 "Interface inbound/outbound Direction." ! {
  in = 1,
  out = 2,
  both = 3
};

ENUM inline-file-format 8 "In-line File Formats." ! {
  text = 0,
  raw = 1,
  native = 2,
  ip-addr = 3,
  regexp = 4
};

ENUM ip-version 8 "IP version." {
  ipv4 = 4,
  ipv6 = 6
};

ENUM ipsec-auth-method 8 "Method of ISAKMP phase 1 authentication" ! {
  psk = 0,
  x509 = 1
};

ENUM ipsec-auth2 8 "Available authentication algorithms for ISAKMP phase 2." ! {
  hmac_md5 = 0,
  hmac_sha1 = 1,
  hmac_sha256 = 2,
  hmac_sha384 = 3,
  hmac_sha512 = 4
};

ENUM ipsec-dh-group 8 "Diffie-Hellman group for ISAKMP." {
  modp768 = 1,
  modp1024 = 2,
  modp1536 = 5,
  modp2048 = 14,
  modp3072 = 15,
  modp4096 = 16,
  modp6144 = 17,
  modp8192 = 18
};

ENUM ipsec-encryption1 8 "Available encryption algorithms for ISAKMP phase 1." ! {
  aes = 0,
  des3 = 1,
  cast128 = 2,
  blowfish = 3
};

ENUM ipsec-encryption2 8 "Available encryption algorithms for ISAKMP phase 2." ! {
  aes = 0,
  des3 = 1,
  cast128 = 2,
  blowfish = 3,
  rc5 = 4,
  rc4 = 5,
  idea = 6,
  twofish = 7
};

ENUM ipsec-hash1 8 "Available hash algorithms for ISAKMP phase 1." ! {
  md5 = 0,
  sha1 = 1,
  sha256 = 2,
  sha384 = 3,
  sha512 = 4
};

ENUM ipsec-protocol 8 "Protocols handled by IPsec in tunnel mode." {
  any = 0,
  icmp = 1,
  ipencap = 4,
  gif = 4,
  tcp = 6,
  udp = 17,
  gre = 47
};

ENUM ipsec-rekey-mode 8 "Automatic renegotiation of expired phase1 modes." ! {
  off = 0,
  on = 1,
  force = 2
};

ENUM ipsec-remote-mode 8 "Remote host definition mode." ! {
  address = 0,
  tunnel = 1
};

ENUM ipsec-tunnel-sa-mode 8 "Mode of creating IPsec security associations in the tunnel mode." ! {
  network = 0,
  host = 1
};

ENUM json-type 8 "Types of JSON values" ! {
  raw = 0,
  null = 1,
  false = 2,
  true = 3,
  uint = 4,
  fract = 5,
  str = 6
};

ENUM kav-debug-level 8 "Debug level of the Kaspersky antivirus" {
  L0 = 0,
  L1 = 1,
  L2 = 2,
  L3 = 3,
  L4 = 4,
  L5 = 5,
  L6 = 6,
  L7 = 7,
  L8 = 8,
  L9 = 9,
  L10 = 10
};

ENUM kerberos-user-match 8 "How a Kerberos user name is matched in ACL and logged." ! {
  short = 0,
  full = 1
};

ENUM lagg-protocol 8 "Line Aggregation Protocols." ! {
  none = 0,
  failover = 1,
  fec = 2,
  lacp = 3,
  loadbalance = 4,
  roundrobin = 5
};

ENUM language 8 "National Language Support - Language Setting." ! {
  EN = 0,
  CZ = 1
};

ENUM ldap-group-match 8 "How a group name obtained from LDAP is matched in ACL and logged." ! {
  short = 0,
  domain = 1
};

ENUM ldap-search-scope 8 "Specifies the scope for searching users and groups." ! {
  subtree = 0,
  onelevel = 1
};

ENUM ldap-select 8 "How a LDAP-CLIENT-AUTH section is selected." ! {
  name = 0,
  domain = 1
};

ENUM ldap-tls-reqcert-mode 8 "Specifies what checks to perform on LDAP server certificates in a TLS session, if any." ! {
  never = 0,
  demand = 1
};

ENUM listen-on-sock 8 ! {
  address = 0,
  iface = 1
};

ENUM lock-type 8 "Type of an alternative lock." ! {
  none = 0,
  semaphore = 1,
  lock2 = 2,
  multilock2 = 3
};

ENUM log-in-vain-proto 8 ! {
  disable = 0,
  tcp-udp = 1,
  tcp = 2,
  udp = 3
};

ENUM logfail-mode 8 "Logging to syslog failure mode. This enumeration describes proxy behavior in case of syslog daemon is not operating." ! {
  ignore = 0,
  file = 1,
  stop = 2
};

ENUM mail-fallback 8 "Types of fallback reaction to mail RFCs violations." ! {
  reject = 0,
  pass = 1,
  drop = 2
};

ENUM mail-hdr 16 "STMP/MIME Headers" ! {
  Unknown = 0,
  Date = 1,
  From = 2,
  Sender = 3,
  Reply-To = 4,
  To = 5,
  Cc = 6,
  Bcc = 7,
  Message-ID = 8,
  In-Reply-To = 9,
  References = 10,
  Subject = 11,
  Comments = 12,
  Keywords = 13,
  Resent-Date = 14,
  Resent-From = 15,
  Resent-Sender = 16,
  Resent-Reply-To = 17,
  Resent-To = 18,
  Resent-Cc = 19,
  Resent-Bcc = 20,
  Resent-Message-ID = 21,
  Return-Path = 22,
  Received = 23,
  MIME-Version = 24,
  Content-Type = 25,
  Content-Transfer-Encoding = 26,
  Content-ID = 27,
  Content-Description = 28,
  Content-Disposition = 29,
  DKIM-Signature = 30,
  X-Velkor-Loop-Info = 31,
  X-Velkor-Spam-Score = 32,
  X-Velkor-Virus-Status = 33,
  X-Velkor-Virus-Name = 34,
  X-Velkor-Quarantine-Tag = 35,
  X-Orig-Content-Type = 36,
  X-Orig-Content-Disposition = 37
};

ENUM mail-reaction 8 "Types of reaction to mail RFCs violations." ! {
  reject = 0,
  pass = 1,
  drop = 2,
  fix = 3
};

ENUM max-setting 8 "Ways to Set Maximum." ! {
  max = 0,
  any = 1
};

ENUM message 8 ! {
  request = 0,
  response = 1
};

ENUM mime-header-check-type 8 "MIME headers matching types." ! {
  txt = 0,
  enc = 1,
  raw = 2,
  err = 3
};

ENUM month 8 "Month names." {
  jan = 1,
  feb = 2,
  mar = 3,
  apr = 4,
  may = 5,
  jun = 6,
  jul = 7,
  aug = 8,
  sep = 9,
  oct = 10,
  nov = 11,
  dec = 12
};

ENUM name-selection 8 "Methods to select object." ! {
  any = 0,
  name = 1
};

ENUM nls 8 "National Language Support - Language and Charset." ! {
  EN = 0,
  CZ = 1,
  CZ-ASCII = 1,
  CZ-ISO-8859-2 = 2,
  CZ-WINDOWS-1250 = 3
};

ENUM ntp-rest-flag 8 "NTP configuration RESTRICT flags." ! {
  ignore = 0,
  kod = 1,
  limited = 2,
  lowpriotrap = 3,
  nomodify = 4,
  noquery = 5,
  nopeer = 6,
  noserve = 7,
  notrap = 8,
  notrust = 9,
  ntpport = 10,
  version = 11
};

ENUM obligation 8 "Modes of special features usage. This enumeration is used when some feature (like authentication, SSL etc.) can be required or only allowed ..." ! {
  required = 0,
  allowed = 1
};

ENUM on-off 8 "Features switching on/off." {
  off = 0,
  on = 1
};

ENUM oob-authentication-method 8 "Out-of-band authentication method." ! {
  html-form = 0,
  external = 1,
  ext-mod = 2
};

ENUM osi4-proto 8 "Transport Layer Protocol." ! {
  default = 0,
  tcp = 1,
  udp = 2,
  tcp-udp = 3
};

ENUM ospf-area-id-mode 8 ! {
  number = 0,
  dotted = 1
};

ENUM ospf-authentication 8 ! {
  none = 0,
  simple = 1,
  cryptographic = 2
};

ENUM ovpn-cert-types 8 ! {
  client = 0,
  server = 1
};

ENUM ovpn-cipher-algs 8 ! {
  DES-CBC = 0,
  RC2-CBC = 1,
  DES-EDE-CBC = 2,
  DES-EDE3-CBC = 3,
  DESX-CBC = 4,
  BF-CBC = 5,
  RC2-40-CBC = 6,
  CAST5-CBC = 7,
  RC5-CBC = 8,
  RC2-64-CBC = 9,
  AES-128-CBC = 10,
  AES-192-CBC = 11,
  AES-256-CBC = 12,
  AES-128-GCM = 13,
  AES-192-GCM = 14,
  AES-256-GCM = 15,
  CAMELLIA-128-CBC = 16,
  CAMELLIA-192-CBC = 17,
  CAMELLIA-256-CBC = 18,
  none = 19
};

ENUM ovpn-comp-lzo-mode 8 ! {
  yes = 0,
  no = 1,
  adaptive = 2,
  none = 3
};

ENUM ovpn-dhcp-option 8 ! {
  DOMAIN = 1,
  DNS = 2,
  WINS = 3,
  NBDD = 4,
  NTP = 5,
  NBT = 6,
  NBS = 7,
  DISABLE-NBT = 8
};

ENUM ovpn-local-scope 32 ! {
  any = 0,
  addr = 1
};

ENUM ovpn-protocols 8 ! {
  udp = 0,
  tcp-client = 1,
  tcp-server = 2,
  udp6 = 3,
  tcp6-client = 4,
  tcp6-server = 5
};

ENUM ovpn-redirect-gateway-flags 32 {
  local = 0,
  def1 = 1,
  bypass-dhcp = 2,
  bypass-dns = 3
};

ENUM ovpn-remote-proto 8 ! {
  udp = 0,
  tcp = 1,
  udp6 = 2,
  tcp6 = 3,
  implicit = 4
};

ENUM ovpn-topology 8 ! {
  net30 = 0,
  subnet = 1
};

ENUM pass-remove 8 "Passing/removing features." ! {
  remove = 0,
  pass = 1
};

ENUM peer 8 ! {
  none = 0,
  client = 1,
  server = 2,
  both = 3
};

ENUM periodicity 8 "Time period types." ! {
  daily = 0,
  weekly = 1,
  monthly = 2
};

ENUM permission 8 "Permission/Denial Methods." ! {
  permit = 0,
  deny = 1,
  abort = 2
};

ENUM pf-osi4-proto 8 "OSI layer 4 protocols." ! {
  any = 0,
  icmp = 1,
  ipv6-icmp = 2,
  ipencap = 3,
  tcp = 4,
  udp = 5,
  tcp-udp = 6,
  gre = 7,
  ipv6 = 8,
  ipv6-frag = 9,
  ipv6-nonxt = 10,
  ipv6-opts = 11,
  ipv6-route = 12,
  esp = 13,
  ah = 14,
  esp-ah = 15,
  carp = 16,
  pfsync = 17,
  l2tp = 18,
  ospf = 19,
  egp = 20,
  igp = 21,
  eigrp = 22
};

ENUM pf-proc-mode 8 "PF packet processing modes." ! {
  direct = 0,
  application = 1,
  tag = 2,
  notag = 3,
  proxy-ng = 4
};

ENUM pf-sc-setting 8 "PF Service Curve setting." ! {
  total = 0,
  initial = 1
};

ENUM pf-scheduler 8 "PF schedulers." ! {
  cbq = 0,
  priq = 1,
  hfsc = 2
};

ENUM pike-control-type 8 ! {
  tag = 0,
  cmd = 1
};

ENUM policy-level 8 "Adaptive Database Record Levels" ! {
  medium = 0,
  high = 1,
  highest = 2
};

ENUM pop3-capa 8 "POP3 capabilities" ! {
  UNKNOWN = 0,
  EXPIRE = 1,
  IMPLEMENTATION = 2,
  LOGIN-DELAY = 3,
  PIPELINING = 4,
  RESP-CODES = 5,
  SASL = 6,
  STLS = 7,
  TOP = 8,
  UIDL = 9,
  USER = 10
};

ENUM pop3-cmd 8 "POP3 commands" ! {
  UNKNOWN = 0,
  APOP = 1,
  AUTH = 2,
  CAPA = 3,
  DELE = 4,
  LIST = 5,
  NOOP = 6,
  PASS = 7,
  QUIT = 8,
  RETR = 9,
  RSET = 10,
  STAT = 11,
  STLS = 12,
  TOP = 13,
  UIDL = 14,
  USER = 15
};

ENUM postfix-security-level 8 "Postfix SMTP agent security levels." ! {
  none = 0,
  may = 1,
  encrypt = 2,
  dane = 3,
  dane-only = 4,
  fingerprint = 5,
  verify = 6,
  secure = 7
};

ENUM postfix-transport-map-mode 8 "Postfix SMTP agent TRANSPORT-MAP modes." ! {
  none = 0,
  relay = 1,
  fallback = 2,
  extern = 3
};

ENUM proc-priority 8 "Process priority type." ! {
  normal = 0,
  realtime = 1
};

ENUM proxy-via 8 "Values for controlling Via header." ! {
  pass = 0,
  add = 1,
  full = 2,
  block = 3,
  fake = 4
};

ENUM radius-attr 32 "RADIUS attribute names" {
  reply-message = 18,
  state = 24,
  class = 25,
  vendor-specific = 26
};

ENUM range-op 8 "Range Comparison Operator." ! {
  unknown = 0,
  lt = 1,
  le = 2,
  eq = 3,
  ne = 4,
  gt = 5,
  ge = 6,
  in = 7,
  ni = 8
};

ENUM redirection-mode 8 ! {
  follow = 0,
  ignore = 1
};

ENUM replace-authorization-mode 8 "Variants of authorization replace mode" ! {
  simple = 0,
  radius = 1
};

ENUM report-mode 8 "Process stdout/stderr control." {
  nothing = 0,
  out = 1,
  err = 2,
  all = 3
};

ENUM route-flag 8 "Route flags." ! {
  cloning = 0,
  xresolve = 1,
  iface = 2,
  static = 3,
  nostatic = 4
};

ENUM session-protocol 8 "Protocol for handling a TCP session." {
  tcp-proxy = 0,
  tcp-proxy-transparent = 1,
  http-proxy = 2
};

ENUM sip-cmd 8 ! {
  none = 0,
  ACK = 1,
  BYE = 2,
  CANCEL = 3,
  INFO = 4,
  INVITE = 5,
  MESSAGE = 6,
  NOTIFY = 7,
  OPTIONS = 8,
  PRACK = 9,
  PUBLISH = 10,
  REFER = 11,
  REGISTER = 12,
  SUBSCRIBE = 13,
  UPDATE = 14
};

ENUM smtp-cmd 8 "SMTP commands" ! {
  NONE = 0,
  HELO = 1,
  EHLO = 2,
  MAIL = 3,
  RCPT = 4,
  DATA = 5,
  RSET = 6,
  ETRN = 7,
  TURN = 8,
  VRFY = 9,
  EXPN = 10,
  HELP = 11,
  NOOP = 12,
  SEND = 13,
  SAML = 14,
  SOML = 15,
  VERB = 16,
  AUTH = 17,
  STARTTLS = 18,
  QUIT = 19
};

ENUM smtp-err-switch 8 ! {
  ok = 0,
  error = 1,
  ignore-err = 2
};

ENUM smtp-error 16 "Types of SMTP command errors." ! {
  cmd-missing = 1,
  arg-invalid = 4,
  too-long = 8,
  no-domain = 16,
  ip-address = 32,
  unknown-perm = 64,
  unknown-temp = 128
};

ENUM smtp-size-usage 8 ! {
  disable = 0,
  input = 1
};

ENUM sni-result 8 "SNI inspection result." ! {
  specified = 0,
  unspecified = 1,
  ssl3 = 2,
  skype = 3,
  unknown-protocol = 4
};

ENUM snmpd-auth-hash 8 "SNMP authentication hash function." ! {
  md5 = 0,
  sha = 1
};

ENUM snmpd-disk-mode 8 "SNMP disk monitoring setting type." ! {
  space = 0,
  percent = 1
};

ENUM snmpd-encr-alg 8 "SNMP encryption algorithm." ! {
  des = 0,
  aes = 1
};

ENUM snmpd-security-level 8 "SNMP security level." ! {
  noauth = 0,
  auth = 1,
  priv = 2
};

ENUM snmpd-source-mode 8 "SNMP source definition type." ! {
  default = 0,
  host = 1,
  net = 2
};

ENUM snmpd-view-type 8 "SNMP view type." ! {
  none = 0,
  all = 1
};

ENUM sorvia-db-category 8 "Categories of web servers recognized by the Sorvia DataBase." ! {
  advertisement = 0,
  alcohol-tobacco = 1,
  arts = 2,
  cars-vehicles = 3,
  banking = 4,
  brokers = 5,
  building-home = 6,
  business = 7,
  chats-blogs-forums = 8,
  communications = 9,
  crime = 10,
  education = 11,
  entertainment = 12,
  environment = 13,
  erotic-adult-nudity = 14,
  extreme-hate-violence = 15,
  fashion-beauty = 16,
  food-restaurants = 17,
  foundations-charity-social-services = 18,
  gambling = 19,
  games = 20,
  government = 21,
  hacking-phishing-fraud = 22,
  health-medicine = 23,
  hobbies = 24,
  humour-cool = 25,
  it-hardware-software = 26,
  it-services-internet = 27,
  illegal-drugs = 28,
  instant-messaging = 29,
  insurance = 30,
  job-career = 31,
  kids-toys-family = 32,
  military-guns = 33,
  mobile-phones-operators = 34,
  music-radio-cinema-tv = 35,
  news-magazines = 36,
  peer-to-peer = 37,
  personal-dating-lifestyle = 38,
  politics-law = 39,
  pornography = 40,
  portals-search-engines = 41,
  proxies = 42,
  real-estate = 43,
  regional = 44,
  religious-spirituality = 45,
  sale-auctions = 46,
  sects = 47,
  sex-education = 48,
  shopping = 49,
  social-networks = 50,
  sports = 51,
  streaming-broadcasting = 52,
  swimwear-intimate = 53,
  translation-services = 54,
  travelling-vacation = 55,
  uploading-downloading = 56,
  warez-piracy = 57,
  web-based-mail = 58,
  web-hosting = 59,
  money-financial = 60,
  internal-servers = 61,
  unknown = 62
};

ENUM sorvia-db-match-mode 8 "How to match Sorvia DataBase categories." ! {
  any = 0,
  all = 1,
  subset = 2,
  exact = 3
};

ENUM source-address-mode 8 "Source address (for server connection) mode specification." ! {
  cluster = 0,
  physical = 1,
  no-fallback = 2,
  default = 1
};

ENUM source-port-mode 8 "Source port (for server connection) mode specification." ! {
  client = 0,
  force = 1
};

ENUM spf-modes 8 "SPF checking modes." ! {
  sender-only = 0,
  highest-mx = 1,
  check-all = 2,
  matching-mx = 3
};

ENUM spf-result 8 "White-listing (Sender Policy Framework) results." ! {
  None = 0,
  Neutral = 1,
  Pass = 2,
  Fail = 3,
  SoftFail = 4,
  TempError = 5,
  PermError = 6
};

ENUM ssh-key-type 8 "SSH key types." ! {
  ssh-rsa = 0,
  ssh-ed25519 = 1
};

ENUM ssh-proto 8 "SSH protocol numbers." {
  ssh-2 = 2
};

ENUM ssl-startup-mode 8 "Modes of SSL startup" ! {
  session = 0,
  command = 1
};

ENUM ssl-ver 8 "SSL/TLS protocol versions." ! {
  SSLv3 = 0,
  TLSv1 = 1,
  TLSv1-1 = 2,
  TLSv1-2 = 3
};

ENUM task-frequency 8 "Task frequency" ! {
  daily = 0,
  hourly = 1,
  every = 2,
  raw = 3,
  manually = 4
};

ENUM time-cond 8 "Time condition types." ! {
  anytime = 0,
  daily = 1,
  weekly = 2,
  monthly = 3
};

ENUM tls-mat-variants 32 ! {
  pkcs12 = 0,
  ca-cert-key = 1
};

ENUM transparency 8 "Transparency mode." ! {
  non-transparent = 0,
  transparent = 1
};

ENUM udp-session-type 8 "Style of session establishment." ! {
  one-way = 0,
  normal = 1,
  any-port = 2,
  any-sock = 3,
  broadcast = 4
};

ENUM usb-auto-setup-policy 8 "Automatically apply configuration from attached USB devices." ! {
  auto_decide = 0,
  enable = 1,
  disable = 2
};

ENUM user-auth-spec 8 "Firewall user authentication mode." ! {
  none = 0,
  name = 1
};

ENUM user-match-mode 8 "ACL matching modes of authenticated usernames." ! {
  short = 0,
  long = 1
};

ENUM user-type 16 "Velkor user type." ! {
  admin = 0,
  audit = 1
};

ENUM veri-fail-action 8 "Certificate verification failure actions." ! {
  ignore = 0,
  pass = 1,
  error = 2,
  fail = 3
};

ENUM virus-status 8 "Antivirus detection status. This enumeration is used when checking results of an antivirus run." ! {
  found = 1,
  free = 2,
  skipped = 3,
  unknown = 4,
  error = 5
};

ENUM week-day 8 "Weekday names." {
  sun = 0,
  mon = 1,
  tue = 2,
  wed = 3,
  thu = 4,
  fri = 5,
  sat = 6
};

ENUM xfr-mode 8 "Zone transfer modes." ! {
  keep = 0,
  separated = 1,
  aggregated = 2
};

ENUM yes-no 8 "General Yes/No Enumeration" ! {
  no = 0,
  yes = 1
};

ENUM yes-no-always 8 "Yes/No Enumeration with Always option. Represents a YES-NO value that is tied to a certain condition, usually to a component or function ..." ! {
  no = 0,
  yes = 1,
  always = 2
};

ENUM zip-mode 8 "Logfile zipping mode." ! {
  plain = 0,
  gzip = 1,
  bzip2 = 2
};
