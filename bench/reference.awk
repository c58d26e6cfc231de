# The benchmark's reference: the rule user= host= status= path= took= of compare.sh, done in awk.
# mode=group: one line per (host, status) group in first-seen order, with its count.
# mode=rows:  one line per record. Both print the bytes skerrivel-cli writes (CSV1 and CSV2 on).
# Lines look like: [2026-12-01 10:00:00] user=user165 host=srv09 status=304 path=/a took=396ms
BEGIN { ORS = "\r\n"; q = "\"" }
mode == "group" {
  key = substr($4, 6) SUBSEP substr($5, 8)
  if (!(key in count))
    order[++groups] = key
  count[key]++
  next
}
{
  print NR "," q substr($3, 6) q "," q substr($4, 6) q "," q substr($5, 8) q "," q \
        substr($6, 6) q "," q substr($7, 6, length($7) - 8) q
}
END {
  for (i = 1; i <= groups; i++) {
    split(order[i], parts, SUBSEP)
    print i "," q parts[1] q "," q parts[2] q "," q count[order[i]] q "," q q "," q q
  }
}
